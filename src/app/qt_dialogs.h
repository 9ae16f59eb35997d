/*
 * Puts the program's messages, questions, file choices and reports on screen as Qt dialogs. Its
 * methods override the Dialogs interface, so a class that holds only a Dialogs reference, as
 * ReportDialog does, reaches the user without knowing these widgets.
 */
#pragma once

#include "dialogs.h"

class QWidget;

namespace agi {

// The title every message box carries: the application's own.
QString applicationTitle();

// Real modal dialogs: QMessageBox with one OK button, and QFileDialog.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent) : parent_(parent) {}
    void showMessage(const QString &text, MessageIcon icon) override;
    FileChoice chooseFile(const QString &startFolder) override;
    bool ask(const QString &question, const QString &note = {}) override;
    bool offerReport(const QString &text) override;
    void showReport(const ReportCollector &report, const ChangeCollector *changes = nullptr) override;
    void showReportDuringRun(const ReportCollector &report, const ChangeCollector *changes) override;
    void showUndoReport(const ReportCollector &report, const ChangeCollector *changes) override;
    QString chooseSaveFile(const QString &suggestedName) override;
    FileChoice chooseMappingFile() override;
    FileChoice chooseChangeList() override;
    QString chooseExportFile() override;
    bool confirm(const QString &question, const QString &accept, const QString &reject) override;

private:
    // Not owned: the class declares no destructor that would delete it, so the widget's lifetime
    // stays with whoever passed it in.
    QWidget *parent_;
};

} // namespace agi
