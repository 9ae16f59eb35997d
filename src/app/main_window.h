#pragma once

#include "import/field_catalogue.h"
#include "import/front_end.h"
#include "import/import_run.h"
#include "import/change_list.h"
#include "import/change_list_reader.h"
#include "import/undo_run.h"
#include "import/run_report.h"
#include "settings/connection_settings.h"
#include "settings/installation.h"
#include "source/file_shape.h"
#include "source/preview.h"
#include "dialogs.h"
#include "store/store.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace agi {

class ClickableLabel;
class RunFrontEnd;

// frmMain: the tool's one window. It chooses and previews the source file,
// holds the column mapping, and starts and stops the import, which runs on
// a thread of its own beside the window (see run_beside.h).
class MainWindow : public QWidget, public FrontEnd {
    Q_OBJECT

public:
    // Settles the connection settings and writes the caption (the window's load).
    MainWindow(Installation installation, Dialogs *dialogs = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What ends the program after a completed run; tests replace it.
    void setEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }

    const ConnectionSettings &settings() const { return settings_; }
    QString Scheidingsteken;
    // How the source file is read, as the reading controls stand.
    SourceFormat sourceFormat() const;

    // FrontEnd: what the import run reads of, and does to, the window.
    QString mappingText(const CatalogueEntry &entry) const override;
    int checkBoxValue(Option option) const override;
    QString sourcePath() const override;
    QString separator() const override { return Scheidingsteken; }
    std::int16_t stopRequested() const override { return StopGevraagd; }
    void setCaption(Counter counter, const QString &text) override;
    void processEvents() override;
    void repaint() override;

signals:
    // A counter label was given a new caption.
    void counterShown(const QString &labelName, const QString &text);

private slots:
    void cmdZoekBestand_Click();
    void ListView1_ColumnClick(int subItemIndex);
    void cmd_Click();
    void cmdStop_Click();
    void cmdVerslag_Click();
    void cmdProef_Click();
    void cmdKoppelingOpslaan_Click();
    void cmdKoppelingLaden_Click();
    void cmdKoppelOpKolomnamen_Click();
    void cmdTerugdraaien_Click();
    void cmdExporteren_Click();
    void cmdHerkendeVorm_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildReadingControls();
    void buildShapeControls();
    void buildConnectingLabel();
    // Opens the database before the first run without freezing the window;
    // false when Stop (or closing) ended the attempt.
    bool connectFirst();
    void showRecognisedShape(const QString &path, bool workbook, const QString &separatorInUse);
    // The code page the source is read in: the window's choice.
    QByteArray sourceEncoding() const;
    // The workbook sheet chosen, by its own name (the list marks hidden ones).
    QString chosenSheet() const;
    Preview readPreviewBeside(const QString &path, const QString &sheet);
    void toonVoorbeeld();
    void setLocked(bool locked);
    void setTabOrderAsLaidOut();
    void startRun(bool dryRun);
    void updateProgressBar();
    // Runs work (an import or an undo) beside the window, its front end
    // taken from the window now; false when the window gave up on it,
    // reason then saying why.
    bool runBesideWindow(const std::function<void(FrontEnd &)> &work, QString &reason);
    // Stop, from the button or the close question.
    void askStop();
    // Waits, the window answering, until the run is at a refresh point (or
    // has ended, or Stop was asked); then the caller may look at what it
    // collected. resumeRun() lets it go on.
    bool pauseRun();
    void resumeRun();
    // The window gives up on a run that stopped answering: it says so with
    // the counters of the last commit, and the program ends.
    void endAbandonedRun(const QString &reason, const QString &counters);
    // Whether a database statement (ODBC) has run past the wait time, a
    // driver that never gives up on a server that stopped answering; why.
    bool statementPastTheWait(QString &reason) const;

    Installation installation_;
    ConnectionSettings settings_;
    std::unique_ptr<Store> store_; // made once the settings are settled
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs *dialogs_;
    std::function<void()> endProgram_;
    std::function<QDateTime()> clock_;

    std::int16_t StopGevraagd = 0;
    RunCounters counters_;
    ReportCollector report_;  // the last run's, kept until the next Start
    ReportCollector undoReport_;   // the last undo's (or its dry run's)
    ChangeCollector undoChanges_;
    // Plays the list in the mode; false when it could not be played to its end (said).
    bool playChangeList(ChangeListFile &list, CommitMode mode, UndoCounters &counters);
    ChangeCollector changes_; // the same run's change list
    qint64 lineCount_ = 0;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool reportMade_ = false; // a run has been started: "Verslag…" has a report to show
    RunFrontEnd *runFrontEnd_ = nullptr; // the run's, while one goes
    QHash<QWidget *, QRect> baseGeometry_; // each control's place at the window's own size

    QPushButton *cmdZoekBestand_ = nullptr;
    QLabel *lblBestand_ = nullptr;
    QTableWidget *ListView1_ = nullptr;
    QLabel *lblGeselecteerdeKolom_ = nullptr;
    QCheckBox *CheckOmschrijvingOverschrijven_ = nullptr;
    QCheckBox *CheckAldoccodesVervangen_ = nullptr;
    QPushButton *cmd_ = nullptr;
    QPushButton *cmdStop_ = nullptr;
    QPushButton *cmdVerslag_ = nullptr;
    QPushButton *cmdProef_ = nullptr;
    QPushButton *cmdKoppelingOpslaan_ = nullptr;
    QPushButton *cmdKoppelingLaden_ = nullptr;
    QPushButton *cmdKoppelOpKolomnamen_ = nullptr;
    QPushButton *cmdTerugdraaien_ = nullptr;
    QPushButton *cmdExporteren_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QGroupBox *fraLezen_ = nullptr;
    QComboBox *cboScheidingsteken_ = nullptr;
    QComboBox *cboDecimaalteken_ = nullptr;
    QSpinBox *spnKopregels_ = nullptr;
    QCheckBox *chkAanhalingstekens_ = nullptr;
    QComboBox *cboWerkblad_ = nullptr; // a workbook's sheets
    QComboBox *cboTekenset_ = nullptr;
    QLabel *lblHerkend_ = nullptr;
    QLabel *lblVerbinden_ = nullptr;
    QLabel *lblProef_ = nullptr;        // marks the counters as a dry run's
    QPushButton *cmdHerkendeVorm_ = nullptr;
    FileShape recognised_;             // the chosen text file's shape, as its head shows it
    QString sheetsOf_;                 // the file whose sheets the choice lists
    qsizetype namesHeaderCells_ = 0;   // the first line's cells, when the mapping was made from its names
    QHash<QString, ClickableLabel *> fieldLabels_;
    QHash<QString, QLineEdit *> boxes_;
    std::array<QLineEdit *, kFieldCount> boxOfEntry_{}; // by catalogue number - 1
    std::array<QLabel *, kCounterCount> counterLabels_{}; // by Counter
    QLabel *lblTotalcount_ = nullptr;
};

} // namespace agi
