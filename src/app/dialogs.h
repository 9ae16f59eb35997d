#pragma once

#include <QString>

namespace agi {

class ChangeCollector;
class ReportCollector;

// What the user answered in the file-open dialog.
struct FileChoice {
    enum class Result { Chosen, Cancelled, Failed };
    Result result = Result::Cancelled;
    QString path;              // the full path, when chosen
    QString errorDescription;  // why the dialog failed, when it failed
};

enum class MessageIcon { None, Information };

// The modal dialogs of the tool: message boxes with one OK button and the
// file-open dialog. The window shows real ones; tests script the answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const QString &text, MessageIcon icon) = 0;
    virtual FileChoice chooseFile(const QString &startFolder) = 0;
    // A question with the buttons Ja and Nee, and a note under it when
    // given; true for Ja.
    virtual bool ask(const QString &question, const QString &note = {}) = 0;
    // A message with OK and "Verslag bekijken"; true for the latter.
    virtual bool offerReport(const QString &text) = 0;
    // The run report and, when there is one, its change list, until the user closes it.
    virtual void showReport(const ReportCollector &report, const ChangeCollector *changes = nullptr) = 0;
    // The same during a run, which waits until the dialog is closed.
    virtual void showReportDuringRun(const ReportCollector &report, const ChangeCollector *changes) { showReport(report, changes); }
    // The report of an undo (or its dry run), titled as such.
    virtual void showUndoReport(const ReportCollector &report, const ChangeCollector *changes) { showReport(report, changes); }
    // A file to save to (the save dialog, with the CSV filter); empty after a cancel.
    virtual QString chooseSaveFile(const QString &suggestedName) = 0;
    // A mapping file to load: the open dialog with the mapping files' filter,
    // in the folder a mapping is saved in.
    virtual FileChoice chooseMappingFile() { return chooseFile(QString()); }
    // A change list to undo: the open dialog with the CSV filter.
    virtual FileChoice chooseChangeList() { return chooseFile(QString()); }
    // Where "Exporteren…" writes the groups: a workbook or a text file.
    virtual QString chooseExportFile() { return chooseSaveFile(QStringLiteral("artikelgroepen.xlsx")); }
    // A question with two buttons of its own (accept, reject); true for accept.
    virtual bool confirm(const QString &question, const QString &accept, const QString &reject)
    {
        (void)accept;
        (void)reject;
        return ask(question);
    }
};

// The folder the file dialog opens in: "C:\" on Windows, the root elsewhere.
QString startFolder();

// Shows the file-open dialog and returns the chosen file's full path, or the
// empty text after a cancel (reported with a message without icon) or a
// failure (reported with its description).
QString KiesBestand(Dialogs &dialogs, const QString &startFolder);

} // namespace agi
