#include "app/main_window.h"
#include "app/screen_fit.h"
#include "app/elided_label.h"
#include "app/embedded_font.h"
#include "app/report_dialog.h"
#include "app/run_beside.h"
#include "import/field_catalogue.h"
#include "platform/translations.h"
#include "support/csv_reader.h"
#include "support/export_shapes.h"
#include "support/test_database.h"
#include "support/workbook_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace agi;

namespace {

// Scripted answers for the file dialog, and a record of every message shown.
class ScriptedDialogs : public Dialogs {
public:
    void showMessage(const QString &text, MessageIcon icon) override { messages.append({text, icon}); }
    FileChoice chooseFile(const QString &folder) override
    {
        startFolders.append(folder);
        return choices.isEmpty() ? FileChoice{} : choices.takeFirst();
    }
    QStringList texts() const
    {
        QStringList result;
        for (const auto &[text, icon] : messages)
            result.append(text);
        return result;
    }

    bool ask(const QString &question, const QString &note) override
    {
        questions.append(question);
        notes.append(note);
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    bool offerReport(const QString &text) override
    {
        messages.append({text, MessageIcon::Information});
        ++reportsOffered;
        return viewReport;
    }
    void showReport(const ReportCollector &report, const ChangeCollector *changes) override
    {
        shownReports.append(report.failures() + report.warnings());
        shownChanges = changes ? changes->count() : -1;
        if (onReport)
            onReport(report);
        if (onChanges && changes)
            onChanges(report, *changes);
    }
    QString chooseSaveFile(const QString &) override { return savePath; }

    QList<FileChoice> choices;
    QList<std::pair<QString, MessageIcon>> messages;
    QStringList questions;
    QStringList notes; // what each question said under it
    QList<bool> answers;
    int reportsOffered = 0;
    bool viewReport = false;
    QList<qint64> shownReports;
    std::function<void(const ReportCollector &)> onReport;
    std::function<void(const ReportCollector &, const ChangeCollector &)> onChanges;
    qint64 shownChanges = -1;
    QString savePath;
    QStringList startFolders;
};

QString validationMessage()
{
    return QStringLiteral("Controleer de ingaven.\r\n\r\nKolom Artikelgroep en\r\nOmschrijving zijn verplicht.\r\n");
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialState();
    void captionWithFallbackSettings();
    void preview_data();
    void preview();
    void cancelAfterPreview();
    void dialogFailure();
    void pathThatCannotBeOpened();
    void headerAndLabelClicks();
    void startValidation_data();
    void startValidation();
    void runToGereed();
    void reportAfterGereed();
    void keyboardFollowsTheLayout();
    void mappingIsShownHowToDo();
    void longPathShowsItsFileName();
    void qtTextsAreDutch();
    void mappingSavedLoadedAndUsedByTheBatch();
    void mappingFromTitleNames();
    void everyCaptionFitsWithTheEmbeddedFont();
    void dryRunStoresNothingAndStaysIdle();
    void undoShowsItsDryRunThenAsks();
    void unusableMappingAsksFirst_data();
    void unusableMappingAsksFirst();
    void stopDuringRun();
    void windowAnswersWhileTheRunWaits();
    void frozenServerLeavesTheWindowAnswering();
    void cleanRunKeepsItsChangeList();
    void windowGrowsIntoTheGrid();
    void freshStateForAnotherFile();
    void previewOfAStallingPipe();
    void exportFromTheWindow();
    void unreachableDatabaseLeavesWindowUsable();
    void closeDuringRunStopsThenEnds_data();
    void closeDuringRunStopsThenEnds();
    void readingOptionsStartFromTheInstallationAndRereadThePreview();
    void workbookFillsThePreviewAndTheSheetChoice();
    void hiddenSheetsAreMarked();
    void workbookNamesBelowATitleRow();
    void recognisedShapeIsOfferedNotApplied();
    void endlessAndUnreadableSources();
    void everyControlHasAnAccessibleName();
    void connectingLeavesTheWindowUsable();
    void savedReportSaysWhatItHolds();
    void smallScreensScrollTheWindow_data();
    void smallScreensScrollTheWindow();

private:
    template <typename T>
    T *child(const QString &name)
    {
        T *widget = window_->findChild<T *>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }
    QString caption(const QString &label) { return child<QLabel>(label)->text(); }
    QString writeFile(const QByteArray &bytes);
    void choose(const QByteArray &bytes);
    void clickHeader(int section);
    QString numberedLines(int count);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
    ScriptedDialogs *dialogs_ = nullptr;
    std::unique_ptr<ScriptedDialogs> dialogsOwner_;
    std::unique_ptr<MainWindow> window_;
    int programEnds_ = 0;
};

void TestWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite, dir_->path());
    db_->writeConnectionFile();
    dialogsOwner_ = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogsOwner_.get();
    window_ = std::make_unique<MainWindow>(readInstallation(dir_->path()), dialogs_);
    programEnds_ = 0;
    window_->setEndProgram([this] { ++programEnds_; });
    window_->show();
}

// The reading controls start as the installation's settings file says;
// changing one reads the preview again at once, and a run reads the file as
// the preview shows it.
void TestWindow::readingOptionsStartFromTheInstallationAndRereadThePreview()
{
    QFile ini(dir_->filePath(QStringLiteral("artikelgroep-import.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[bron]\nscheidingsteken = ;\naanhalingstekens = ja\nkopregels = 1\n");
    ini.close();
    window_ = std::make_unique<MainWindow>(readInstallation(dir_->path()), dialogs_);
    window_->setEndProgram([this] { ++programEnds_; });
    window_->show();
    auto *separator = child<QComboBox>(QStringLiteral("cboScheidingsteken"));
    auto *decimal = child<QComboBox>(QStringLiteral("cboDecimaalteken"));
    auto *titles = child<QSpinBox>(QStringLiteral("spnKopregels"));
    auto *quotes = child<QCheckBox>(QStringLiteral("chkAanhalingstekens"));
    QCOMPARE(separator->currentText(), QStringLiteral("; (puntkomma)"));
    QCOMPARE(decimal->currentText(), QStringLiteral(". (punt)"));
    QCOMPARE(titles->value(), 1);
    QVERIFY(quotes->isChecked());

    choose("Artikelgroepen\r\n1;\"Banden; zomer\";12,50\r\n");
    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    auto cell = [&](int row, int column) { return grid->item(row, column) ? grid->item(row, column)->text() : QString(); };
    QCOMPARE(grid->columnCount(), 2); // the title line's one cell
    QCOMPARE(cell(1, 1), QStringLiteral("1"));
    QCOMPARE(window_->Scheidingsteken, QStringLiteral(";"));
    // The title line is greyed and names its column in the header's tooltip.
    QCOMPARE(grid->item(0, 1)->foreground().color(), window_->palette().color(QPalette::Disabled, QPalette::Text));
    QCOMPARE(grid->horizontalHeaderItem(1)->toolTip(), QStringLiteral("Artikelgroepen"));

    // Quotes off: the cell is cut at the separator inside it.
    quotes->setChecked(false);
    QCOMPARE(window_->sourceFormat().quotedCells, false);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    quotes->setChecked(true);
    titles->setValue(0);
    QCOMPARE(grid->horizontalHeaderItem(1)->toolTip(), QString());
    QCOMPARE(grid->item(0, 1)->foreground().color(), grid->item(1, 1)->foreground().color());
    // Auto decides by the first line after the title lines: without them
    // the title line, which holds no ";", would split the file at tabs.
    separator->setCurrentIndex(separator->findData(int(SeparatorChoice::Auto)));
    QCOMPARE(window_->Scheidingsteken, QStringLiteral("\t"));
    titles->setValue(1);
    QCOMPARE(window_->Scheidingsteken, QStringLiteral(";"));
    separator->setCurrentIndex(separator->findData(int(SeparatorChoice::Semicolon)));
    QCOMPARE(window_->Scheidingsteken, QStringLiteral(";"));

    // The run reads the file as shown: the quoted cell whole, the title line not imported.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
    QCOMPARE(db_->count(), 1);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam")).toString(), QStringLiteral("Banden; zomer"));
    QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("0"));
}

// The shape the file shows is offered beside the options, which keep what
// the installation says until the button is clicked; an installation that
// recognises takes it at once.
void TestWindow::recognisedShapeIsOfferedNotApplied()
{
    auto *separator = child<QComboBox>(QStringLiteral("cboScheidingsteken"));
    auto *decimal = child<QComboBox>(QStringLiteral("cboDecimaalteken"));
    auto *titles = child<QSpinBox>(QStringLiteral("spnKopregels"));
    auto *quotes = child<QCheckBox>(QStringLiteral("chkAanhalingstekens"));
    auto *encoding = child<QComboBox>(QStringLiteral("cboTekenset"));
    auto *button = child<QPushButton>(QStringLiteral("cmdHerkendeVorm"));
    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    QVERIFY(!button->isEnabled());
    const QByteArray bytes = export_shapes::exportBytes(export_shapes::shapes()[0]);
    choose(bytes);
    QCOMPARE(child<QLabel>(QStringLiteral("lblHerkend"))->text(),
             QStringLiteral("Herkend: puntkomma, cellen tussen aanhalingstekens, decimale komma, 1 kopregel, UTF-8"));
    QVERIFY(button->isEnabled());
    QCOMPARE(separator->currentData().toInt(), int(SeparatorChoice::Auto));
    QVERIFY(!quotes->isChecked());
    QCOMPARE(titles->value(), 0);
    QCOMPARE(encoding->currentText(), QStringLiteral("windows-1252"));
    // Without quotes the line break cuts the first group's record in two.
    QCOMPARE(grid->rowCount(), int(export_shapes::rows().size()) + 2);

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(separator->currentData().toInt(), int(SeparatorChoice::Semicolon));
    QVERIFY(quotes->isChecked());
    QCOMPARE(decimal->currentData().toBool(), true);
    QCOMPARE(titles->value(), 1);
    QCOMPARE(encoding->currentText(), QStringLiteral("UTF-8"));
    QVERIFY(!button->isEnabled());
    QCOMPARE(grid->rowCount(), int(export_shapes::rows().size()) + 1);
    QCOMPARE(grid->item(1, 2)->text(), export_shapes::rows()[0].description);
    QCOMPARE(grid->item(4, 2)->text(), export_shapes::rows()[3].description); // UTF-8 read as such
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), QString::number(export_shapes::rows().size() + 1));

    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    child<QLineEdit>(QStringLiteral("txtKolomInkoopkorting"))->setText(QStringLiteral("3"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(db_->count(), export_shapes::rows().size());
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Inkoopkorting FROM ArtikelGroepstam WHERE artg_Artikelgroep = 102")).toDouble(), 1234.5);

    // [bron] herkennen = ja: the shape is taken as the file is chosen.
    QFile ini(dir_->filePath(QStringLiteral("artikelgroep-import.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[bron]\nherkennen = ja\n");
    ini.close();
    window_ = std::make_unique<MainWindow>(readInstallation(dir_->path()), dialogs_);
    window_->setEndProgram([this] { ++programEnds_; });
    window_->show();
    choose(export_shapes::exportBytes(export_shapes::shapes()[4]));
    QCOMPARE(child<QComboBox>(QStringLiteral("cboScheidingsteken"))->currentData().toInt(), int(SeparatorChoice::Comma));
    QCOMPARE(child<QSpinBox>(QStringLiteral("spnKopregels"))->value(), 1);
    QVERIFY(child<QCheckBox>(QStringLiteral("chkAanhalingstekens"))->isChecked());
    QVERIFY(!child<QPushButton>(QStringLiteral("cmdHerkendeVorm"))->isEnabled());
}

// An endless device previews as no text file and loads as no mapping file,
// each in bounded time; a source that opens but cannot be read ends the
// run with the read error, never "Gereed!".
void TestWindow::endlessAndUnreadableSources()
{
    QElapsedTimer clock;
    clock.start();
    dialogs_->choices.append({FileChoice::Result::Chosen, QStringLiteral("/dev/zero"), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts().size(), 1);
    QVERIFY2(dialogs_->texts()[0].startsWith(QStringLiteral("Het bestand is geen tekstbestand: /dev/zero heeft meer dan 128 MiB zonder regeleinde")),
             qPrintable(dialogs_->texts()[0]));
    dialogs_->choices.append({FileChoice::Result::Chosen, QStringLiteral("/dev/zero"), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdKoppelingLaden")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts().size(), 2);
    QVERIFY2(dialogs_->texts()[1].startsWith(QStringLiteral("Het koppelingsbestand kan niet worden gelezen: /dev/zero")),
             qPrintable(dialogs_->texts()[1]));
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));

    dialogs_->messages.clear();
    dialogs_->choices.append({FileChoice::Result::Chosen, QStringLiteral("/proc/self/mem"), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    dialogs_->messages.clear();
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Het bestand kan niet verder worden gelezen: /proc/self/mem. "
                                            "De import is gestopt na 0 regels: 0 aangemaakt, 0 bijgewerkt."});
    QCOMPARE(programEnds_, 0);
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
}

namespace {

// Every interactive or value-showing control under the interface, with the
// name a screen reader reads for it; a text without a name is "".
void collectNames(QAccessibleInterface *node, QList<std::pair<QString, QString>> &named)
{
    static const QList<QAccessible::Role> controls{QAccessible::EditableText, QAccessible::CheckBox, QAccessible::PushButton,
                                                   QAccessible::ComboBox,     QAccessible::SpinBox,  QAccessible::Table,
                                                   QAccessible::ProgressBar};
    if (!node)
        return;
    QObject *object = node->object();
    // (A combo box is named by its name, not by its value, as Qt on Linux would.)
    const QString name = node->text(QAccessible::Name);
    if (object && !object->objectName().isEmpty() && !object->objectName().startsWith(u"qt_")
        && (controls.contains(node->role()) || object->objectName().startsWith(u"lbl")))
        named.append({object->objectName(), name});
    for (int i = 0; i < node->childCount(); ++i)
        collectNames(node->child(i), named);
}

} // namespace

// A screen reader finds a name on every control: the mapping boxes by their
// labels, the counters with their values, the grid, the progress bar and
// the report's tables and filters.
void TestWindow::everyControlHasAnAccessibleName()
{
    choose("1;a\r\n2;b\r\n");
    QList<std::pair<QString, QString>> named;
    collectNames(QAccessible::queryAccessibleInterface(window_.get()), named);
    QVERIFY(named.size() > 60);
    QHash<QString, QString> byObject;
    for (const auto &[object, name] : named) {
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(object));
        byObject.insert(object, name);
    }
    QCOMPARE(byObject.value(QStringLiteral("txtKolomArtikelgroep")), QStringLiteral("Kolom Artikelgroep"));
    QCOMPARE(byObject.value(QStringLiteral("txtKolomActieprijzenCAB")), QStringLiteral("Kolom Actieprijzen CAB aanm."));
    QCOMPARE(byObject.value(QStringLiteral("lblTotalcount")), QStringLiteral("Aantal regels: 2"));
    QCOMPARE(byObject.value(QStringLiteral("cboScheidingsteken")), QStringLiteral("Scheidingsteken"));
    QCOMPARE(byObject.value(QStringLiteral("cboTekenset")), QStringLiteral("Tekenset"));
    QCOMPARE(byObject.value(QStringLiteral("cboDecimaalteken")), QStringLiteral("Decimaalteken"));
    QCOMPARE(byObject.value(QStringLiteral("cmdZoekBestand")), QStringLiteral("Zoek bestand"));
    // The combo box's value is still its value.
    QCOMPARE(QAccessible::queryAccessibleInterface(child<QComboBox>(QStringLiteral("cboScheidingsteken")))->text(QAccessible::Value),
             child<QComboBox>(QStringLiteral("cboScheidingsteken"))->currentText());
    // What the shape label says is told with it.
    auto *shape = child<QLabel>(QStringLiteral("lblHerkend"));
    QVERIFY(!shape->text().isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(shape)->text(QAccessible::Description), shape->text());
    QVERIFY(byObject.contains(QStringLiteral("ListView1")) && byObject.contains(QStringLiteral("prgVoortgang")));
    // The 27 boxes each have their own name.
    QSet<QString> boxNames;
    for (const auto &[object, name] : named) {
        if (object.startsWith(u"txt"))
            boxNames.insert(name);
    }
    QCOMPARE(boxNames.size(), 27);

    ReportCollector report;
    report.add({3, QStringLiteral("Kolom Merk"), QStringLiteral("x"), Reason::NoCell, {}, 3});
    ChangeCollector changes;
    ReportDialog dialog(report, *dialogs_, nullptr, &changes);
    named.clear();
    collectNames(QAccessible::queryAccessibleInterface(&dialog), named);
    QVERIFY(!named.isEmpty());
    for (const auto &[object, name] : named)
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(object));
    QHash<QString, QString> inDialog;
    for (const auto &[object, name] : named)
        inDialog.insert(object, name);
    QCOMPARE(inDialog.value(QStringLiteral("cboReden")), QStringLiteral("Filter op reden"));
    QCOMPARE(inDialog.value(QStringLiteral("cboSoort")), QStringLiteral("Filter op soort"));
}

// A server that accepts the connection and never answers: the window keeps
// painting, says it is connecting, Start locked and Stop usable, and Stop
// ends the attempt at once.
void TestWindow::connectingLeavesTheWindowUsable()
{
    // A listening socket that is never read: the kernel completes the
    // connection, and the login waits for an answer that never comes.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(silent >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(silent, 8), 0);
    socklen_t length = sizeof address;
    QCOMPARE(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    const int port = ntohs(address.sin_port);
    QTemporaryDir folder;
    QFile iodb(QDir(folder.path()).filePath(QStringLiteral("iodb.sys")));
    QVERIFY(iodb.open(QIODevice::WriteOnly));
    iodb.write("127.0.0.1\r\nartikelgroep\r\n\r\n\r\ngeheim\r\n");
    iodb.close();
    QFile ini(QDir(folder.path()).filePath(QStringLiteral("artikelgroep-import.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[opslag]\nsoort = odbc\nwachttijd = 60\nodbc = DRIVER={PostgreSQL Unicode};SERVER={server};PORT="
              + QByteArray::number(port)
              + ";DATABASE={database};UID={gebruiker};PWD={wachtwoord};CommLog=0;Debug=0;\n");
    ini.close();
    window_ = std::make_unique<MainWindow>(readInstallation(folder.path()), dialogs_);
    window_->setEndProgram([this] { ++programEnds_; });
    window_->show();
    choose("1;a\r\n");
    dialogs_->messages.clear();
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));

    bool connectingShown = false, startLocked = false, stopUsable = false;
    QElapsedTimer clock;
    QTimer::singleShot(1000, this, [&] {
        auto *label = child<QLabel>(QStringLiteral("lblVerbinden"));
        connectingShown = label->isVisible() && label->text() == QStringLiteral("Verbinden met 127.0.0.1\\artikelgroep\u2026");
        startLocked = !child<QPushButton>(QStringLiteral("cmd"))->isEnabled();
        auto *stop = child<QPushButton>(QStringLiteral("cmdStop"));
        stopUsable = stop->isEnabled();
        clock.start();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(connectingShown);
    QVERIFY(startLocked);
    QVERIFY(stopUsable);
    QCOMPARE(dialogs_->texts(), QStringList{QString::fromUtf8("Verbinden afgebroken: er is niets ge\u00efmporteerd.")});
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
    QVERIFY(!child<QLabel>(QStringLiteral("lblVerbinden"))->isVisible());
    QCOMPARE(programEnds_, 0);
}

// A report the window kept only the first entries of says so as it is saved.
void TestWindow::savedReportSaysWhatItHolds()
{
    // Counts in the counters' own form, without a thousands separator.
    ReportCollector report(1200);
    for (int line = 1; line <= 1500; ++line)
        report.add({line, QStringLiteral("Kolom Merk"), QString(), Reason::NoCell, {}, line});
    ReportDialog dialog(report, *dialogs_);
    QVERIFY2(dialog.findChildren<QLabel *>().last()->text().contains(QStringLiteral("de eerste 1200 worden getoond")),
             qPrintable(dialog.findChildren<QLabel *>().last()->text()));
    const QString path = dir_->filePath(QStringLiteral("alle.csv"));
    QVERIFY(dialog.saveTo(path, false));
    QCOMPARE(dialogs_->texts(), QStringList{QStringLiteral("1200 meldingen opgeslagen in %1. Het venster houdt de eerste 1200 van 1500 bij; "
                                                           "artikelgroep-batch met --verslag of --wijzigingen schrijft ze alle.")
                                                .arg(path)});
    // Opened during a run, it says the run waits for it.
    dialog.tellRunWaits();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Verslag van de import (de import wacht)"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblImportWacht"))->text(), QStringLiteral("De import wacht tot dit venster is gesloten."));
}

void TestWindow::smallScreensScrollTheWindow_data()
{
    QTest::addColumn<QRect>("available"); // logical pixels: the screen's size over its scale, less a panel
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("1920x1080 x1") << QRect(0, 0, 1920, 1040) << false;
    QTest::newRow("1366x768 x1") << QRect(0, 0, 1366, 728) << false;
    QTest::newRow("1366x768 x1.25") << QRect(0, 0, 1093, 582) << true;
    QTest::newRow("1280x1024 x1.5") << QRect(0, 0, 853, 650) << true;
    QTest::newRow("1280x1024 x1.5, panel on the left") << QRect(60, 0, 793, 683) << true;
}

// On a screen whose available area cannot hold the window, the same layout
// is scrolled inside a frame that fits the area; nothing moves or scales.
void TestWindow::smallScreensScrollTheWindow()
{
    QFETCH(QRect, available);
    QFETCH(bool, scrolled);
    window_->hide();
    const QSize fixed = window_->size();
    const QRect start = child<QPushButton>(QStringLiteral("cmd"))->geometry();
    QWidget *shown = showOnScreen(window_, available);
    if (!scrolled) {
        QCOMPARE(shown, window_.get());
        QVERIFY(available.contains(window_->geometry()));
        return;
    }
    auto *frame = qobject_cast<ScrollingFrame *>(shown);
    QVERIFY(frame);
    MainWindow *window = frame->window();
    QCOMPARE(window->size(), fixed);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("cmd"))->geometry(), start);
    QVERIFY(frame->width() <= available.width() && frame->height() <= available.height());
    QVERIFY(available.contains(frame->geometry().topLeft()));
    QCOMPARE(frame->windowTitle(), window->windowTitle());
    // Every control can be scrolled to.
    auto *start_ = window->findChild<QPushButton *>(QStringLiteral("cmdKoppelOpKolomnamen"));
    frame->ensureWidgetVisible(start_);
    const QPoint inFrame = start_->mapTo(frame->viewport(), QPoint(0, 0));
    QVERIFY(frame->viewport()->rect().contains(QRect(inFrame, start_->size())));
    // Closing the frame asks the window, and the window stays the window's
    // own: it is deleted with the frame.
    window->setEndProgram([this] { ++programEnds_; });
    QVERIFY(frame->close());
    delete frame;
}

// A workbook: its sheets to choose from, the text file's options disabled,
// the preview from the sheet chosen, and the run storing that sheet's rows.
void TestWindow::workbookFillsThePreviewAndTheSheetChoice()
{
    const QString path = dir_->filePath(QStringLiteral("groepen.xlsx"));
    workbook_files::writeXlsx(path, {{QStringLiteral("Voorblad"), workbook_files::xlsxTextRow(1, {QStringLiteral("Overzicht")})},
                                     {QStringLiteral("Groepen"), workbook_files::xlsxTextRow(1, {QStringLiteral("7"), QStringLiteral("Zeven; \"7\"")})
                                                                    + workbook_files::xlsxTextRow(3, {QStringLiteral("9"), QStringLiteral("Negen")})}});
    dialogs_->choices.append({FileChoice::Result::Chosen, path, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    auto *sheet = child<QComboBox>(QStringLiteral("cboWerkblad"));
    QVERIFY(sheet->isEnabled());
    QCOMPARE(sheet->count(), 2);
    QCOMPARE(sheet->currentText(), QStringLiteral("Voorblad"));
    for (const char *name : {"cboScheidingsteken", "cboDecimaalteken", "chkAanhalingstekens"})
        QVERIFY2(!child<QWidget>(QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(child<QSpinBox>(QStringLiteral("spnKopregels"))->isEnabled());
    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Overzicht"));

    // Back to a text file: the choice is emptied, the options usable again.
    choose("1;A\r\n");
    QVERIFY(!sheet->isEnabled());
    QCOMPARE(sheet->count(), 0);
    QVERIFY(child<QComboBox>(QStringLiteral("cboScheidingsteken"))->isEnabled());
    dialogs_->choices.append({FileChoice::Result::Chosen, path, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QVERIFY(sheet->isEnabled());

    sheet->setCurrentIndex(1);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("Zeven; \"7\""));
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), QStringLiteral("3"));
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
    QCOMPARE(db_->count(), 2);
    // Read whole, the separator inside it; the text cleaner drops the quotes as from any cell.
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam WHERE artg_Artikelgroep = 7")).toString(),
             QStringLiteral("Zeven; 7"));

}

// A hidden first sheet (instructions) is marked in the list and not the
// one chosen: the sheet the user sees first is previewed and imported.
void TestWindow::hiddenSheetsAreMarked()
{
    const QString path = dir_->filePath(QStringLiteral("verborgen.xlsx"));
    workbook_files::Members members = workbook_files::xlsxMembers(
        {{QStringLiteral("Uitleg"), workbook_files::xlsxTextRow(1, {QStringLiteral("2027"), QStringLiteral("lees mij")})},
         {QStringLiteral("Groepen"), workbook_files::xlsxTextRow(1, {QStringLiteral("12"), QStringLiteral("Banden")})}});
    for (auto &[name, bytes] : members) {
        if (name == u"xl/workbook.xml")
            bytes.replace("<sheet name=\"Uitleg\"", "<sheet name=\"Uitleg\" state=\"hidden\"");
    }
    workbook_files::writeZip(path, members);
    dialogs_->choices.append({FileChoice::Result::Chosen, path, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    auto *sheet = child<QComboBox>(QStringLiteral("cboWerkblad"));
    QCOMPARE(sheet->count(), 2);
    QCOMPARE(sheet->itemText(0), QStringLiteral("Uitleg (verborgen)"));
    QCOMPARE(sheet->currentText(), QStringLiteral("Groepen"));
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->item(0, 1)->text(), QStringLiteral("12"));
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam")).toString(), QStringLiteral("Banden"));
    // Chosen on purpose, the hidden sheet is read as any other.
    sheet->setCurrentIndex(0);
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->item(0, 1)->text(), QStringLiteral("2027"));
}

void TestWindow::cleanup()
{
    window_.reset();
    dialogsOwner_.reset();
    db_.reset();
    dir_.reset();
}

QString TestWindow::writeFile(const QByteArray &bytes)
{
    static int files = 0;
    const QString path = dir_->filePath(QStringLiteral("bron%1.csv").arg(++files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

void TestWindow::choose(const QByteArray &bytes)
{
    dialogs_->choices.append({FileChoice::Result::Chosen, writeFile(bytes), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
}

void TestWindow::clickHeader(int section)
{
    QHeaderView *header = child<QTableWidget>(QStringLiteral("ListView1"))->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(section) + 5, 5));
}

QString TestWindow::numberedLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += QByteArray::number(i) + ";Groep " + QByteArray::number(i) + "\r\n";
    return writeFile(bytes);
}

void TestWindow::initialState()
{
    QCOMPARE(window_->size(), QSize(936, 669));
    QCOMPARE(caption(QStringLiteral("lblBestand")), QStringLiteral("Zoek bestand eerst op"));
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->columnCount(), 0);
    for (const char *counter : {"lblTotalcount", "lblProgress", "lblAfgekeurd", "lblAangemaakt", "lblGeupdate"})
        QCOMPARE(caption(QString::fromLatin1(counter)), QStringLiteral("0"));
    QCOMPARE(caption(QStringLiteral("lblGeselecteerdeKolom")), QString());
    for (const CatalogueEntry &entry : Veldcatalogus) {
        QCOMPARE(child<QLineEdit>(entry.boxName())->text(), QString());
        QCOMPARE(child<QLabel>(entry.labelName())->text(), entry.captionText());
    }
    QVERIFY(!child<QCheckBox>(QStringLiteral("CheckOmschrijvingOverschrijven"))->isChecked());
    QVERIFY(!child<QCheckBox>(QStringLiteral("CheckAldoccodesVervangen"))->isChecked());
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
    QVERIFY(!child<QPushButton>(QStringLiteral("cmdStop"))->isEnabled());
    QCOMPARE(child<QPushButton>(QStringLiteral("cmdZoekBestand"))->text(), QStringLiteral("|Zoek bestand"));
    QCOMPARE(caption(QStringLiteral("lblAangepast")), QString::fromUtf8("Ge\u00fcpdatet"));

    // Twips become pixels at 15 a pixel.
    QCOMPARE(child<QPushButton>(QStringLiteral("cmd"))->geometry(), QRect(752, 392, 138, 26));
    QCOMPARE(child<QLabel>(QStringLiteral("lblKolGrootboekOmzetHoog"))->geometry(), QRect(488, 248, 145, 17));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomGrootboekHoog"))->geometry(), QRect(648, 248, 33, 19));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomActieprijzenCAB"))->geometry().topLeft(), QPoint(176, 632));
    QCOMPARE(child<QLabel>(QStringLiteral("lblGeupdate"))->geometry(), QRect(848, 352, 73, 17));
}

void TestWindow::captionWithFallbackSettings()
{
    QTemporaryDir bare;
    qunsetenv(kReservePasswordVariable);
    MainWindow window(readInstallation(bare.path()), dialogs_);
    QCOMPARE(window.windowTitle(),
             QStringLiteral("Varnix ArtikelGroep import programma voor Textbestanden. Versie: 1:0:1 [(local)\\MELDO]"));
    QCOMPARE(window_->windowTitle(),
             QStringLiteral("Varnix ArtikelGroep import programma voor Textbestanden. Versie: 1:0:1 [(local)\\artikelgroep]"));
}

void TestWindow::preview_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("firstRow");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("separator");

    QByteArray hundred;
    for (int i = 1; i <= 100; ++i)
        hundred += "r" + QByteArray::number(i) + ";x\r\n";
    QTest::newRow("semicolons") << QByteArray("a;b;c\r\n") << QStringList{"Regel", "Kolom-1", "Kolom-2", "Kolom-3"} << 1
                                << QStringList{"1", "a", "b", "c"} << "1" << ";";
    QTest::newRow("trailing separator") << QByteArray("a;b;c;\r\n")
                                        << QStringList{"Regel", "Kolom-1", "Kolom-2", "Kolom-3", "Kolom-4"} << 1
                                        << QStringList{"1", "a", "b", "c", ""} << "1" << ";";
    QTest::newRow("tabs") << QByteArray("a\tb\r\nc\td\r\n") << QStringList{"Regel", "Kolom-1", "Kolom-2"} << 2
                          << QStringList{"1", "a", "b"} << "2" << "\t";
    QTest::newRow("tab file with a semicolon in the first line")
        << QByteArray("a\tb;c\r\n") << QStringList{"Regel", "Kolom-1", "Kolom-2"} << 1 << QStringList{"1", "a\tb", "c"}
        << "1" << ";";
    QTest::newRow("empty first line") << QByteArray("\r\na;b\r\n") << QStringList{"Regel"} << 2 << QStringList{"1"} << "2"
                                      << "\t";
    QTest::newRow("100 lines") << hundred << QStringList{"Regel", "Kolom-1", "Kolom-2"} << 25
                               << QStringList{"1", "r1", "x"} << "100" << ";";
    QTest::newRow("3 lines, the later ones shorter") << QByteArray("a;b;c\r\nd\r\ne;f") << QStringList{"Regel", "Kolom-1", "Kolom-2", "Kolom-3"}
                                                     << 3 << QStringList{"1", "a", "b", "c"} << "3" << ";";
    QTest::newRow("no lines") << QByteArray() << QStringList{} << 0 << QStringList{} << "0" << "\t";
}

void TestWindow::preview()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, headers);
    QFETCH(int, rows);
    QFETCH(QStringList, firstRow);
    QFETCH(QString, total);
    QFETCH(QString, separator);

    choose(bytes);
    QVERIFY(dialogs_->messages.isEmpty());
    QCOMPARE(dialogs_->startFolders, QStringList{QDir::rootPath()});
    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    QStringList shown;
    for (int c = 0; c < grid->columnCount(); ++c)
        shown.append(grid->horizontalHeaderItem(c)->text());
    QCOMPARE(shown, headers);
    QCOMPARE(grid->rowCount(), rows);
    QStringList row;
    for (int c = 0; rows > 0 && c < grid->columnCount(); ++c)
        row.append(grid->item(0, c) ? grid->item(0, c)->text() : QString());
    QCOMPARE(row, firstRow);
    if (rows == 25)
        QCOMPARE(grid->item(24, 0)->text(), QStringLiteral("25"));
    if (rows > 0) {
        QCOMPARE(grid->columnWidth(0), 47);
        for (int c = 1; c < grid->columnCount(); ++c)
            QCOMPARE(grid->columnWidth(c), 100);
    }
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), total);
    QCOMPARE(window_->Scheidingsteken, separator);
    QVERIFY(caption(QStringLiteral("lblBestand")).endsWith(QStringLiteral(".csv")));
}

void TestWindow::cancelAfterPreview()
{
    choose("a;b\r\nc;d\r\n");
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), QStringLiteral("2"));
    dialogs_->choices.append({FileChoice::Result::Cancelled, {}, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(dialogs_->messages[0].first, QStringLiteral("Let op, er is geen bestand geselecteerd!"));
    QCOMPARE(dialogs_->messages[0].second, MessageIcon::None);
    QCOMPARE(caption(QStringLiteral("lblBestand")), QString());
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->rowCount(), 0);
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->columnCount(), 0);
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), QStringLiteral("0"));
    QCOMPARE(window_->Scheidingsteken, QStringLiteral(";"));
    // The dialog opens in the start folder again.
    QCOMPARE(dialogs_->startFolders, (QStringList{QDir::rootPath(), QDir::rootPath()}));
}

void TestWindow::dialogFailure()
{
    dialogs_->choices.append({FileChoice::Result::Failed, {}, QStringLiteral("Geen toegang")});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Er is een fout opgetreden!Geen toegang"});
    QCOMPARE(dialogs_->messages[0].second, MessageIcon::Information);
    QCOMPARE(caption(QStringLiteral("lblBestand")), QString());
}

void TestWindow::pathThatCannotBeOpened()
{
    choose("a;b\r\n");
    const QString missing = dir_->filePath(QStringLiteral("weg.csv"));
    dialogs_->choices.append({FileChoice::Result::Chosen, missing, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{QStringLiteral("Het bestand kan niet worden geopend: ") + missing});
    QCOMPARE(caption(QStringLiteral("lblBestand")), missing);
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->columnCount(), 0);
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), QStringLiteral("0"));
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
}

void TestWindow::headerAndLabelClicks()
{
    auto *merk = child<QLineEdit>(QStringLiteral("txtkolomMerk"));
    merk->setText(QStringLiteral("9"));
    QTest::mouseClick(child<QLabel>(QStringLiteral("lblKolMerk")), Qt::LeftButton);
    QCOMPARE(merk->text(), QString()); // nothing selected yet: the mapping is removed

    choose("a;b;c;d\r\n");
    clickHeader(0);
    QCOMPARE(caption(QStringLiteral("lblGeselecteerdeKolom")), QStringLiteral("0"));
    QTest::mouseClick(child<QLabel>(QStringLiteral("lblKolMerk")), Qt::LeftButton);
    QCOMPARE(merk->text(), QStringLiteral("0"));

    clickHeader(3);
    QCOMPARE(caption(QStringLiteral("lblGeselecteerdeKolom")), QStringLiteral("3"));
    QTest::mouseClick(child<QLabel>(QStringLiteral("lblKolMerk")), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>(QStringLiteral("lblKolGrootboekKostprijs")), Qt::LeftButton);
    QCOMPARE(merk->text(), QStringLiteral("3"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomGrootboekKostprijsVerkoop"))->text(), QStringLiteral("3"));

    // Choosing another file keeps the mapping and the selected column.
    choose("x\r\n");
    QCOMPARE(merk->text(), QStringLiteral("3"));
    QCOMPARE(caption(QStringLiteral("lblGeselecteerdeKolom")), QStringLiteral("3"));

    // Every label fills exactly its own box.
    for (const CatalogueEntry &entry : Veldcatalogus) {
        clickHeader(1);
        QTest::mouseClick(child<QLabel>(entry.labelName()), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(entry.boxName())->text(), QStringLiteral("1"));
    }
}

void TestWindow::startValidation_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("both empty") << "" << "" << false;
    QTest::newRow("0") << "0" << "2" << false;
    QTest::newRow("-2") << "-2" << "2" << false;
    QTest::newRow("abc") << "abc" << "2" << false;
    QTest::newRow("description empty") << "1" << "" << false;
    QTest::newRow("0.5") << "0.5" << "2" << true;
    QTest::newRow("blank and 3") << " 3" << "2" << true;
    QTest::newRow("3x") << "3x" << "2" << true;
    QTest::newRow("1 2") << "1 2" << "2" << true;
}

void TestWindow::startValidation()
{
    QFETCH(QString, group);
    QFETCH(QString, description);
    QFETCH(bool, accepted);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(group);
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(description);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->messages.size(), 1);
    if (accepted) {
        // No file was chosen: the run does not start, and the user is told why.
        QCOMPARE(dialogs_->messages[0].first, QStringLiteral("Kies eerst een bestand."));
        QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("0"));
    } else {
        QCOMPARE(dialogs_->messages[0].first, validationMessage());
        QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("0"));
    }
    QCOMPARE(dialogs_->messages[0].second, MessageIcon::Information);
    QCOMPARE(window_->stopRequested(), std::int16_t(0));
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
    QVERIFY(!child<QPushButton>(QStringLiteral("cmdStop"))->isEnabled());
    QCOMPARE(programEnds_, 0);
}

void TestWindow::runToGereed()
{
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(250), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep")), QStringLiteral("1"));
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("txtKolomOmschrijving")), QStringLiteral("2"));
    QStringList progress;
    connect(window_.get(), &MainWindow::counterShown, this, [&](const QString &label, const QString &text) {
        if (label == u"lblProgress")
            progress.append(text);
    });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
    QCOMPARE(programEnds_, 1);
    QCOMPARE(progress, (QStringList{"100", "200", "250"}));
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QStringLiteral("250"));
    QCOMPARE(db_->count(), 250);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam WHERE artg_Artikelgroep = 250")).toString(),
             QStringLiteral("Groep 250"));
}

// A run that skipped or warned offers its report with "Gereed!"; the report
// dialog lists every entry, filters by reason and kind, and saves what it
// shows; the program still ends after it.
void TestWindow::reportAfterGereed()
{
    dialogs_->choices.append({FileChoice::Result::Chosen, writeFile("Artikelgroep;Omschrijving;Merk\r\n1;A;M\r\n2;B\r\n3;C;M\r\n"), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    child<QLineEdit>(QStringLiteral("txtkolomMerk"))->setText(QStringLiteral("3"));
    dialogs_->viewReport = true;
    const QString saved = dir_->filePath(QStringLiteral("verslag.csv"));
    dialogs_->savePath = saved;
    QStringList checked;
    dialogs_->onReport = [&](const ReportCollector &report) {
        ReportDialog dialog(report, *dialogs_);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tblVerslag"));
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(dialog.shownEntries().size(), size_t(3));
        dialog.setFilter(Reason::NoCell, std::nullopt);
        QCOMPARE(dialog.shownEntries().size(), size_t(1));
        QCOMPARE(dialog.shownEntries()[0].line, 3);
        QCOMPARE(dialog.shownEntries()[0].field, QStringLiteral("Kolom Merk"));
        dialog.setFilter(std::nullopt, true);
        QCOMPARE(dialog.shownEntries().size(), size_t(1));
        QCOMPARE(dialog.shownEntries()[0].reason, Reason::TitleLine);
        // A filter that shows nothing says so.
        dialog.setFilter(Reason::NoCell, true);
        QVERIFY2(dialog.findChildren<QLabel *>().last()->text().endsWith(QStringLiteral("; 0 van 3 getoond")),
                 qPrintable(dialog.findChildren<QLabel *>().last()->text()));
        dialog.setFilter(std::nullopt, false);
        // Under a filter the dialog asks whether only the rows on show go into the file.
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cmdOpslaan")), Qt::LeftButton);
        QCOMPARE(dialogs_->questions.value(0), QStringLiteral("Alleen de getoonde regels opslaan?"));
        checked.append(QStringLiteral("shown"));
    };
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(checked, QStringList{"shown"});
    QCOMPARE(dialogs_->reportsOffered, 1);
    // The save names the file and what went into it.
    QCOMPARE(dialogs_->texts(), (QStringList{"Gereed!", QStringLiteral("2 meldingen opgeslagen in %1.").arg(saved)}));
    QCOMPARE(programEnds_, 1);
    // The two failures (the title line's group number, the missing cell) were saved.
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][5], QStringLiteral("groep-0-of-lager"));
    QCOMPARE(rows[2][5], QStringLiteral("geen-cel"));
    QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("2"));
}

// "Proef" runs the import and stores nothing: its end says so, offers the
// report with the change list, and the window stays, idle, its counters on
// show; a real run afterwards counts from 0 and ends the program.
// Tab leaves the grid and goes through the window as it is laid out; Enter
// in the grid takes the current cell's column as a header click does.
void TestWindow::keyboardFollowsTheLayout()
{
    choose("1;a;b;c\r\n2;d;e;f\r\n");
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto *file = child<QPushButton>(QStringLiteral("cmdZoekBestand"));
    file->setFocus();
    QStringList order;
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        order.append(focus->objectName());
        if (focus->objectName() == u"cmd")
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList expected{"cmdZoekBestand", "ListView1", "txtKolomArtikelgroep", "txtKolomOmschrijving",
                         "CheckOmschrijvingOverschrijven", "txtkolomMerk", "txtKolomMerkcode", "txtKolomAssortimentsgroep",
                         "txtKolomInkoopkorting", "txtKolomMinimumWinstMarge", "txtKolomAldocCodes", "CheckAldoccodesVervangen"};
    QCOMPARE(order.mid(0, expected.size()), expected);
    // The reading group before Start (the recognised shape's button is off:
    // the options read this file as it is; a text file has no sheets).
    QCOMPARE(order.mid(2 + 27 + 2), (QStringList{"cboTekenset", "cboScheidingsteken", "cboDecimaalteken", "spnKopregels",
                                                 "chkAanhalingstekens", "cmd"}));

    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    grid->setFocus();
    grid->setCurrentCell(1, 3);
    // The current column is drawn plainly: its cells tinted, the others not.
    const QImage drawn = grid->viewport()->grab().toImage();
    auto blankOf = [&](int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        return drawn.pixelColor(cell.right() - 3, cell.center().y());
    };
    QCOMPARE_NE(blankOf(0, 3), blankOf(0, 2));
    QCOMPARE(blankOf(0, 2), blankOf(0, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(child<QLabel>(QStringLiteral("lblGeselecteerdeKolom"))->text(), QStringLiteral("3"));
    // The second step from the keyboard: Insert in a box takes the selected column.
    auto *box = child<QLineEdit>(QStringLiteral("txtKolomMerkcode"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Insert);
    QCOMPARE(box->text(), QStringLiteral("3"));
}

void TestWindow::mappingIsShownHowToDo()
{
    choose("1;a;b;c\r\n");
    auto *label = child<QLabel>(QStringLiteral("lblKolMerk"));
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label->toolTip(), QStringLiteral("Klik om de geselecteerde kolom in te vullen"));
    QVERIFY(child<QLabel>(QStringLiteral("lblGeselecteerdeKolom"))->frameShape() == QFrame::Box);
    clickHeader(2);
    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    QVERIFY(grid->selectionModel()->isColumnSelected(2, QModelIndex()));
    // The progress bar stands under Start, as wide as it.
    QCOMPARE(child<QWidget>(QStringLiteral("prgVoortgang"))->geometry().left(), child<QWidget>(QStringLiteral("cmd"))->geometry().left());
    QCOMPARE(child<QWidget>(QStringLiteral("prgVoortgang"))->geometry().width(), child<QWidget>(QStringLiteral("cmd"))->geometry().width());
}

void TestWindow::longPathShowsItsFileName()
{
    const QString folder = dir_->filePath(QStringLiteral("Artikelgroepen 2026/Leveranciers/Export van de maand december"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("groepen.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1;A\r\n");
    file.close();
    dialogs_->choices.append({FileChoice::Result::Chosen, path, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    auto *label = child<ElidedLabel>(QStringLiteral("lblBestand"));
    // The caption stays the whole path, which the run reads.
    QCOMPARE(label->text(), path);
    QCOMPARE(label->toolTip(), path);
    QVERIFY2(label->shownText().endsWith(QStringLiteral("groepen.csv")), qPrintable(label->shownText()));
    QVERIFY2(label->shownText().contains(QChar(0x2026)), qPrintable(label->shownText()));
}

// A mapping made in the window, saved, and given to the batch command gives
// the same import as the window's own run; loading it back sets the boxes
// and clears the ones the file does not name.
void TestWindow::mappingSavedLoadedAndUsedByTheBatch()
{
    const QByteArray source = "1;Een;M1;3\r\n2;Twee;M2;4\r\n1;Een weer;M3;5\r\n";
    const QString path = writeFile(source);
    dialogs_->choices.append({FileChoice::Result::Chosen, path, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    child<QLineEdit>(QStringLiteral("txtkolomMerk"))->setText(QStringLiteral("3"));
    child<QLineEdit>(QStringLiteral("txtKolomWebgroep"))->setText(QStringLiteral("4"));
    child<QCheckBox>(QStringLiteral("CheckOmschrijvingOverschrijven"))->setChecked(true);
    const QString mappingPath = dir_->filePath(QStringLiteral("koppeling.ini"));
    dialogs_->savePath = mappingPath;
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdKoppelingOpslaan")), Qt::LeftButton);
    QVERIFY(QFile::exists(mappingPath));
    QCOMPARE(dialogs_->texts().value(0), QStringLiteral("De koppeling is opgeslagen in %1.").arg(mappingPath));

    // Loading: an unnamed box is cleared, the options set.
    child<QLineEdit>(QStringLiteral("txtKolomMerkcode"))->setText(QStringLiteral("9"));
    child<QCheckBox>(QStringLiteral("CheckOmschrijvingOverschrijven"))->setChecked(false);
    dialogs_->choices.append({FileChoice::Result::Chosen, mappingPath, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdKoppelingLaden")), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomMerkcode"))->text(), QString());
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomWebgroep"))->text(), QStringLiteral("4"));
    QVERIFY(child<QCheckBox>(QStringLiteral("CheckOmschrijvingOverschrijven"))->isChecked());
    QCOMPARE(dialogs_->texts().value(1), QStringLiteral("De koppeling is geladen uit %1.").arg(mappingPath));

    // The window's run, then the batch's run with the file on a copy of the empty database.
    const QString copy = dir_->filePath(QStringLiteral("kopie"));
    TestDatabase other(TestDatabase::Backend::Sqlite, copy);
    other.writeConnectionFile();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(programEnds_, 1);
    QProcess batch;
    batch.start(QStringLiteral(AGI_BATCH_PATH), {QStringLiteral("--installatiemap"), copy, QStringLiteral("--bestand"), path,
                                                 QStringLiteral("--koppeling"), mappingPath});
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);
    const QString columns = QStringLiteral("SELECT artg_Artikelgroep, artg_Omschrijving, artg_Merk, artg_Webgroep, artg_Merkkode "
                                           "FROM ArtikelGroepstam ORDER BY artg_Id");
    QCOMPARE(other.rows(columns), db_->rows(columns));
    QCOMPARE(db_->rows(columns).size(), 2);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam WHERE artg_Artikelgroep = 1")).toString(),
             QStringLiteral("Een weer"));
}

void TestWindow::mappingFromTitleNames()
{
    choose("Artikelgroep;Kolom Omschrijving;artg_Merk;Onbekend\r\n1;A;M;x\r\n");
    child<QLineEdit>(QStringLiteral("txtKolomWebgroep"))->setText(QStringLiteral("7"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdKoppelOpKolomnamen")), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->text(), QStringLiteral("2"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtkolomMerk"))->text(), QStringLiteral("3"));
    // A field without a match keeps its box.
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomWebgroep"))->text(), QStringLiteral("7"));
    QCOMPARE(dialogs_->texts().size(), 1);
    QVERIFY(dialogs_->texts()[0].startsWith(QStringLiteral("Ingevuld uit de kolomnamen:\nKolom Artikelgroep \u2192 1")));
}

// A workbook with a title row above its names: the names are found where
// they stand, and that row and the one above become title lines, so the run
// imports every group and skips nothing.
void TestWindow::workbookNamesBelowATitleRow()
{
    const QString path = dir_->filePath(QStringLiteral("titel.xlsx"));
    workbook_files::writeXlsx(path, {{QStringLiteral("Groepen"),
                                      workbook_files::xlsxTextRow(1, {QStringLiteral("Artikelgroepen 2027")})
                                          + workbook_files::xlsxTextRow(2, {QStringLiteral("Artikelgroep"), QStringLiteral("Omschrijving")})
                                          + workbook_files::xlsxTextRow(3, {QStringLiteral("12"), QStringLiteral("Banden")})
                                          + workbook_files::xlsxTextRow(4, {QStringLiteral("13"), QStringLiteral("Velgen")})}});
    dialogs_->choices.append({FileChoice::Result::Chosen, path, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdKoppelOpKolomnamen")), Qt::LeftButton);
    QCOMPARE(child<QSpinBox>(QStringLiteral("spnKopregels"))->value(), 2);
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->text(), QStringLiteral("2"));
    QVERIFY2(dialogs_->texts().value(0).endsWith(QStringLiteral("Kopregels: 2 (de kolomnamen staan op regel 2)")),
             qPrintable(dialogs_->texts().value(0)));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts().last(), QStringLiteral("Gereed!"));
    QCOMPARE(db_->count(), 2);
    QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("0"));
}

void TestWindow::qtTextsAreDutch()
{
    QVERIFY(loadDutchTranslations(*QCoreApplication::instance()));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuleren"));
}

// The window's font is the one shipped inside the program, and with it every
// caption fits its control, whatever fonts the machine has.
void TestWindow::everyCaptionFitsWithTheEmbeddedFont()
{
    QCOMPARE(window_->font().family(), embeddedFontFamily());
    QVERIFY(!embeddedFontFamily().isEmpty());
    const int indicator = window_->style()->pixelMetric(QStyle::PM_IndicatorWidth)
        + window_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    int measured = 0;
    for (QWidget *widget : window_->findChildren<QWidget *>()) {
        if (widget->objectName() == u"lblBestand" || widget->objectName() == u"lblGeselecteerdeKolom")
            continue; // drawn elided; a number
        QString text;
        int room = widget->contentsRect().width();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
        } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            text = check->text();
            room -= indicator;
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            text = button->text();
            room -= 8;
        }
        if (text.isEmpty())
            continue;
        ++measured;
        const int needed = widget->fontMetrics().horizontalAdvance(text);
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                                                .arg(widget->objectName(), text).arg(needed).arg(room)));
    }
    QVERIFY2(measured > 40, qPrintable(QString::number(measured)));
}

void TestWindow::dryRunStoresNothingAndStaysIdle()
{
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (1, 'Oud')"));
    dialogs_->choices.append({FileChoice::Result::Chosen, writeFile("1;Nieuw\r\n2;Twee\r\n"), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    child<QCheckBox>(QStringLiteral("CheckOmschrijvingOverschrijven"))->setChecked(true);
    dialogs_->viewReport = true;
    const QString saved = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    QStringList seen;
    dialogs_->onChanges = [&](const ReportCollector &report, const ChangeCollector &changes) {
        ReportDialog dialog(report, *dialogs_, nullptr, &changes);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tblWijzigingen"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), int(changes.changes().size()));
        QVERIFY(dialog.saveChangesTo(saved));
        seen.append(QStringLiteral("changes"));
    };
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdProef")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts().value(0), QStringLiteral("Proefimport gereed: er is niets opgeslagen."));
    QVERIFY2(dialogs_->texts().value(1).endsWith(QStringLiteral(" wijzigingen opgeslagen in %1.").arg(saved)), qPrintable(dialogs_->texts().value(1)));
    QCOMPARE(seen, QStringList{"changes"});
    QCOMPARE(programEnds_, 0);
    QCOMPARE(db_->count(), 1);
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QStringLiteral("1"));
    // The counters on show are marked as a dry run's.
    QVERIFY(child<QLabel>(QStringLiteral("lblProef"))->isVisible());
    QCOMPARE(caption(QStringLiteral("lblGeupdate")), QStringLiteral("1"));
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
    QVERIFY(child<QPushButton>(QStringLiteral("cmdProef"))->isEnabled());
    QVERIFY(!child<QPushButton>(QStringLiteral("cmdStop"))->isEnabled());
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    QCOMPARE(rows.value(1).value(2), QStringLiteral("proefimport"));
    QVERIFY(rows.contains(QStringList{"1", "1", "bijgewerkt", "artg_Omschrijving", "Oud", "Nieuw", "", "", "", "", ""}));

    // A real run afterwards stores its rows and ends with "Gereed!".
    dialogs_->viewReport = false;
    dialogs_->onChanges = nullptr;
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts().last(), QStringLiteral("Gereed!"));
    QCOMPARE(programEnds_, 1);
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QStringLiteral("1"));
    QCOMPARE(db_->count(), 2);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam WHERE artg_Artikelgroep = 1")).toString(),
             QStringLiteral("Nieuw"));
}

void TestWindow::unusableMappingAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Nee") << false;
    QTest::newRow("Ja") << true;
}

void TestWindow::unusableMappingAsksFirst()
{
    QFETCH(bool, answer);
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(3), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    child<QLineEdit>(QStringLiteral("txtkolomMerk"))->setText(QStringLiteral("1abc"));
    dialogs_->answers.append(answer);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->questions,
             QStringList{"Let op: kolom Merk '1abc' is geen geldig kolomnummer; elke regel zal daar falen.\n\nToch starten?"});
    if (answer) {
        QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
        QCOMPARE(db_->count(), 3);
        QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("3"));
    } else {
        QVERIFY(dialogs_->messages.isEmpty());
        QCOMPARE(db_->count(), 0);
        QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
        QCOMPARE(programEnds_, 0);
    }
}

void TestWindow::stopDuringRun()
{
    // Far more lines than the run gets through while the click waits in the
    // window's queue: the run goes on beside the window and sees the flag at
    // its next refresh point after the click.
    const int total = 20000;
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(total), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    child<QLineEdit>(QStringLiteral("txtkolomMerk"))->setText(QStringLiteral("7")); // a cell no line has: 1 skipped each

    auto *stop = child<QPushButton>(QStringLiteral("cmdStop"));
    QStringList lockedDuringRun;
    bool gridUsable = false;
    bool clicked = false;
    connect(window_.get(), &MainWindow::counterShown, this, [&](const QString &label, const QString &text) {
        if (clicked || label != u"lblProgress" || text != u"100")
            return;
        clicked = true;
        for (QWidget *widget : window_->findChildren<QWidget *>()) {
            if (!widget->isEnabled() && !widget->objectName().isEmpty())
                lockedDuringRun.append(widget->objectName());
        }
        gridUsable = child<QTableWidget>(QStringLiteral("ListView1"))->isEnabled() && stop->isEnabled();
        // The click waits in the window's queue; the run sees it at a later refresh point.
        QMetaObject::invokeMethod(stop, [stop] { QTest::mouseClick(stop, Qt::LeftButton); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);

    QCOMPARE(dialogs_->texts(), QStringList{"Onderbroken!"});
    QCOMPARE(programEnds_, 0);
    const int stored = db_->count();
    QVERIFY2(stored >= 200 && stored < total && stored % 100 == 0, qPrintable(QString::number(stored)));
    QVERIFY(gridUsable);
    // The window's own boxes, labels, check boxes and Start, the dry run's button (locked like Start), the
    // three mapping buttons (like the mapping boxes), the undo's and the
    // export's buttons and the reading group with its eight controls (and
    // the spin box's own line edit); not the report's.
    QCOMPARE(lockedDuringRun.size(), 27 + 27 + 2 + 2 + 1 + 3 + 2 + 10);
    QVERIFY(lockedDuringRun.contains(QStringLiteral("cmdExporteren")));
    QVERIFY(lockedDuringRun.contains(QStringLiteral("cmdTerugdraaien")));
    QVERIFY(!lockedDuringRun.contains(QStringLiteral("cmdVerslag")));
    for (const char *name : {"lblKolArtikelgroep", "txtKolomActieprijzenCAB", "CheckAldoccodesVervangen", "cmdZoekBestand", "cmd", "cmdProef",
                             "fraLezen", "cboScheidingsteken", "cboDecimaalteken", "spnKopregels", "chkAanhalingstekens"})
        QVERIFY2(lockedDuringRun.contains(QString::fromLatin1(name)), name);
    // Idle again: everything enabled but Stop (and the sheet choice, which
    // a text file has none of, and the recognised shape's button, when the
    // options read the file as it is), the run's counters back to 0 except the
    // skipped count; the line count is untouched.
    QVERIFY(window_->findChildren<QWidget *>().size() > 60);
    for (QWidget *widget : window_->findChildren<QWidget *>()) {
        if (!widget->objectName().isEmpty() && widget != stop && widget->objectName() != u"cboWerkblad"
            && widget->objectName() != u"cmdHerkendeVorm")
            QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    }
    QVERIFY(!stop->isEnabled());
    QCOMPARE(caption(QStringLiteral("lblProgress")), QStringLiteral("0"));
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QStringLiteral("0"));
    QCOMPARE(caption(QStringLiteral("lblGeupdate")), QStringLiteral("0"));
    QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QString::number(stored));
    QCOMPARE(caption(QStringLiteral("lblTotalcount")), QString::number(total));
    QCOMPARE(window_->stopRequested(), std::int16_t(0));

    // A new run starts from line 1 with fresh counters: the lines stored before now update.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), (QStringList{"Onderbroken!", "Gereed!"}));
    QCOMPARE(caption(QStringLiteral("lblGeupdate")), QString::number(stored));
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QString::number(total - stored));
    QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QString::number(total));
    QCOMPARE(db_->count(), total);
}

// The run goes on its own thread: while its statement waits for a lock
// another program holds, the window handles its events, here the timer
// that lets the lock go. Were the window's thread the run's, the lock would
// be held until the run gave up on it, and every line be told busy.
void TestWindow::windowAnswersWhileTheRunWaits()
{
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(5), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    db_->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 4)
            db_->exec(QStringLiteral("COMMIT"));
    });
    timer.start();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    timer.stop();
    QVERIFY(ticks >= 4);
    QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
    QCOMPARE(db_->count(), 5);
}

// A server that stops answering mid-run (every PostgreSQL process
// stopped): the window goes on handling its events, gives up once a
// statement has run past the wait time, says so with the counters of the
// last commit, and ends the program, whose end closes its session. Here,
// in one process with the test, the run's thread comes back once the server
// runs again and stops at its next line: every row counted is stored, and
// at most the line under way besides.
void TestWindow::frozenServerLeavesTheWindowAnswering()
{
    AGI_REQUIRE_BACKEND(TestDatabase::Backend::Postgres);
    const QString folder = dir_->filePath(QStringLiteral("pg"));
    TestDatabase pg(TestDatabase::Backend::Postgres, folder);
    pg.writeConnectionFile();
    {
        QFile ini(QDir(folder).filePath(QStringLiteral("artikelgroep-import.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("wachttijd = 1\n");
    }
    window_ = std::make_unique<MainWindow>(readInstallation(folder), dialogs_);
    window_->setEndProgram([this] { ++programEnds_; });
    window_->show();
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(20000), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    QStringList frozen;
    int ticksWhileFrozen = 0;
    connect(window_.get(), &MainWindow::counterShown, this, [&](const QString &label, const QString &text) {
        if (frozen.isEmpty() && label == u"lblProgress" && text.toInt() >= 200) {
            frozen = postgresProcesses();
            signalAll(frozen, SIGSTOP);
        }
    });
    QTimer timer;
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!frozen.isEmpty())
            ++ticksWhileFrozen;
    });
    timer.start();
    // (Bounded: should the window not give up, the server runs again after 30 s.)
    QTimer::singleShot(30000, this, [&] { signalAll(frozen, SIGCONT); });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    timer.stop();
    signalAll(frozen, SIGCONT);
    QVERIFY(!frozen.isEmpty());
    QCOMPARE(programEnds_, 1);
    // The window answered all the while: its timer kept firing.
    QVERIFY2(ticksWhileFrozen >= 20, qPrintable(QString::number(ticksWhileFrozen)));
    const QString message = dialogs_->texts().value(0);
    QVERIFY2(message.contains(QStringLiteral("antwoordt niet binnen 1 seconden")), qPrintable(message));
    QVERIFY(!message.contains(pg.settings().Wachtwoord));
    const qsizetype at = message.indexOf(QStringLiteral("Vastgelegd tot nu toe: "));
    QVERIFY(at > 0);
    const int created = message.mid(at).section(u' ', 6, 6).toInt();
    QVERIFY2(created >= 200, qPrintable(message));
    QTRY_COMPARE_WITH_TIMEOUT(runThreadsAlive(), 0, 30000);
    window_.reset();
    QVERIFY2(pg.count() >= created && pg.count() <= created + 1, qPrintable(QStringLiteral("%1 rows").arg(pg.count())));
}

void TestWindow::unreachableDatabaseLeavesWindowUsable()
{
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(5), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    QVERIFY(QFile::remove(QDir(dir_->path()).filePath(QStringLiteral("artikelgroep.sqlite"))));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY2(dialogs_->messages[0].first.startsWith(QStringLiteral("De database is niet bereikbaar: ")),
             qPrintable(dialogs_->messages[0].first));
    QVERIFY(!dialogs_->messages[0].first.contains(db_->settings().Wachtwoord));
    QCOMPARE(programEnds_, 0);
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
    QVERIFY(!child<QPushButton>(QStringLiteral("cmdStop"))->isEnabled());
    QCOMPARE(caption(QStringLiteral("lblProgress")), QStringLiteral("1"));
    QCOMPARE(caption(QStringLiteral("lblAfgekeurd")), QStringLiteral("1"));
}

void TestWindow::closeDuringRunStopsThenEnds_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Ja: stop and end") << true;
    QTest::newRow("Nee: the run goes on") << false;
}

void TestWindow::closeDuringRunStopsThenEnds()
{
    QFETCH(bool, answer);
    // Far more lines than the run does while the window takes the close: the
    // run goes on beside the window, so where it stops is only known to be a
    // refresh point after the one that prompted the close.
    const int total = 20000;
    dialogs_->choices.append({FileChoice::Result::Chosen, numberedLines(total), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    dialogs_->answers.append(answer);
    connect(window_.get(), &MainWindow::counterShown, this, [&](const QString &label, const QString &text) {
        if (label == u"lblProgress" && text == u"100")
            QMetaObject::invokeMethod(window_.get(), [this] { window_->close(); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->questions, QStringList{"Er loopt een import. Stoppen en afsluiten?"});
    QCOMPARE(dialogs_->notes, QStringList{"De import wacht tot u hebt gekozen."});
    QCOMPARE(programEnds_, 1);
    if (answer) {
        QCOMPARE(dialogs_->texts().size(), 1);
        const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("^De import is gestopt na (\\d+) regels: (\\d+) aangemaakt, 0 bijgewerkt\\.$"))
                .match(dialogs_->texts().at(0));
        QVERIFY2(stopped.hasMatch(), qPrintable(dialogs_->texts().at(0)));
        const int lines = stopped.captured(1).toInt();
        QCOMPARE(stopped.captured(2).toInt(), lines);
        QVERIFY2(lines >= 200 && lines < total && lines % 100 == 0, qPrintable(stopped.captured(1)));
        QCOMPARE(db_->count(), lines);
    } else {
        QCOMPARE(dialogs_->texts(), QStringList{"Gereed!"});
        QCOMPARE(db_->count(), total);
    }
}

// "Terugdraaien…": the change list's dry run first, its counters shown;
// Annuleren leaves the table as it is, Terugdraaien takes the import back.
void TestWindow::undoShowsItsDryRunThenAsks()
{
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (1, 'Oud')"));
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    {
        QProcess batch;
        batch.start(QStringLiteral(AGI_BATCH_PATH),
                    {QStringLiteral("--installatiemap"), dir_->path(), QStringLiteral("--bestand"), writeFile("1;Nieuw\r\n2;Twee\r\n"),
                     QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"),
                     QStringLiteral("Omschrijving=2"), QStringLiteral("--omschrijving-vervangen"), QStringLiteral("--wijzigingen"), list});
        QVERIFY(batch.waitForFinished(60000));
        QCOMPARE(batch.exitCode(), 0);
    }
    QCOMPARE(db_->count(), 2);
    auto *button = child<QPushButton>(QStringLiteral("cmdTerugdraaien"));
    QVERIFY(button->isEnabled());
    const QString counters = QStringLiteral("Voortgang: 2\nTeruggezet: 1\nVerwijderd: 1\nOvergeslagen: 0\n");

    dialogs_->choices.append({FileChoice::Result::Chosen, list, {}});
    dialogs_->answers = {false};
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY2(dialogs_->questions.at(0).contains(counters), qPrintable(dialogs_->questions.at(0)));
    QVERIFY(dialogs_->questions.at(0).endsWith(QStringLiteral("Nu terugdraaien?")));
    QCOMPARE(db_->count(), 2);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam WHERE artg_Artikelgroep = 1")).toString(),
             QStringLiteral("Nieuw"));
    QVERIFY(button->isEnabled());

    dialogs_->choices.append({FileChoice::Result::Chosen, list, {}});
    dialogs_->answers = {true};
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(dialogs_->texts().last(), QStringLiteral("Teruggedraaid.\n\n") + counters);
    QCOMPARE(db_->count(), 1);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam")).toString(), QStringLiteral("Oud"));
    QCOMPARE(programEnds_, 0);
    QVERIFY(button->isEnabled());
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
}

// A clean run that changed rows offers its report with "Gereed!", so that
// its change list can be saved; with that list "Terugdraaien…" takes the
// import back.
void TestWindow::cleanRunKeepsItsChangeList()
{
    dialogs_->choices.append({FileChoice::Result::Chosen, writeFile("1;Een\r\n2;Twee\r\n"), {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    dialogs_->viewReport = true;
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    dialogs_->savePath = list;
    dialogs_->onChanges = [&](const ReportCollector &report, const ChangeCollector &changes) {
        ReportDialog dialog(report, *dialogs_, nullptr, &changes);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cmdWijzigingenOpslaan")), Qt::LeftButton);
    };
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmd")), Qt::LeftButton);
    QCOMPARE(dialogs_->reportsOffered, 1);
    QCOMPARE(dialogs_->texts().value(0), QStringLiteral("Gereed!"));
    QCOMPARE(programEnds_, 1);
    QVERIFY(QFile::exists(list));
    QCOMPARE(db_->count(), 2);

    // The program started again: the import taken back.
    window_ = std::make_unique<MainWindow>(readInstallation(dir_->path()), dialogs_);
    window_->setEndProgram([this] { ++programEnds_; });
    window_->show();
    dialogs_->viewReport = false;
    dialogs_->choices.append({FileChoice::Result::Chosen, list, {}});
    dialogs_->answers = {true};
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdTerugdraaien")), Qt::LeftButton);
    QVERIFY2(dialogs_->texts().last().startsWith(QStringLiteral("Teruggedraaid.")), qPrintable(dialogs_->texts().last()));
    QCOMPARE(db_->count(), 0);
}

// The window may be made larger (and maximized): the grid takes the room,
// what stands below it moves down; back at its own size, every control
// stands where it did.
void TestWindow::windowGrowsIntoTheGrid()
{
    const QSize base = window_->size();
    QVERIFY(window_->maximumSize().width() > base.width() && window_->maximumSize().height() > base.height());
    auto *grid = child<QTableWidget>(QStringLiteral("ListView1"));
    auto *start = child<QPushButton>(QStringLiteral("cmd"));
    auto *fileButton = child<QPushButton>(QStringLiteral("cmdZoekBestand"));
    const QRect gridAt = grid->geometry(), startAt = start->geometry(), fileAt = fileButton->geometry();
    window_->resize(base + QSize(300, 200));
    QCOMPARE(grid->geometry(), gridAt.adjusted(0, 0, 300, 200));
    QCOMPARE(start->geometry(), startAt.translated(0, 200));
    QCOMPARE(fileButton->geometry(), fileAt);
    window_->resize(base);
    QCOMPARE(grid->geometry(), gridAt);
    QCOMPARE(start->geometry(), startAt);
    // Never smaller than its own size.
    QCOMPARE(window_->minimumSize(), base);
}

// Before any run "Verslag…" says there is no report; after a dry run,
// choosing another file clears its counters and its mark; a file named as
// a workbook that is no zip is refused in the preview with the batch's words.
void TestWindow::freshStateForAnotherFile()
{
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdVerslag")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{"Er is nog geen verslag: start eerst een import of een proefimport."});
    QCOMPARE(dialogs_->shownReports.size(), 0);
    dialogs_->messages.clear();
    choose("1;Een\r\n2;Twee\r\n");
    child<QLineEdit>(QStringLiteral("txtKolomArtikelgroep"))->setText(QStringLiteral("1"));
    child<QLineEdit>(QStringLiteral("txtKolomOmschrijving"))->setText(QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdProef")), Qt::LeftButton);
    QVERIFY(child<QLabel>(QStringLiteral("lblProef"))->isVisible());
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QStringLiteral("2"));
    const QString noZip = dir_->filePath(QStringLiteral("geen-zip.xlsx"));
    {
        QFile file(noZip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Artikelgroep;Omschrijving\r\n1;Een\r\n");
    }
    dialogs_->messages.clear();
    dialogs_->choices.append({FileChoice::Result::Chosen, noZip, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    QVERIFY(!child<QLabel>(QStringLiteral("lblProef"))->isVisible());
    QCOMPARE(caption(QStringLiteral("lblAangemaakt")), QStringLiteral("0"));
    QCOMPARE(caption(QStringLiteral("lblProgress")), QStringLiteral("0"));
    QCOMPARE(dialogs_->texts(), QStringList{"Het werkboek kan niet worden gelezen: het is geen zip-archief"});
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->rowCount(), 0);
}

// A pipe whose writer pauses after its first line: the preview waits for
// the rest beside the window, which goes on handling its events (here the
// timer that lets the writer go on); then the preview shows every line.
void TestWindow::previewOfAStallingPipe()
{
    const QString fifo = dir_->filePath(QStringLiteral("bron.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    std::mutex mutex;
    std::condition_variable wake;
    bool goOn = false;
    std::thread writer([&] {
        QFile out(fifo);
        if (!out.open(QIODevice::WriteOnly))
            return;
        out.write("1;Een\r\n");
        out.flush();
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return goOn; });
        out.write("2;Twee\r\n3;Drie\r\n");
        out.close();
    });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 5) {
            const std::lock_guard lock(mutex);
            goOn = true;
            wake.notify_all();
        }
    });
    timer.start();
    dialogs_->choices.append({FileChoice::Result::Chosen, fifo, {}});
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdZoekBestand")), Qt::LeftButton);
    timer.stop();
    {
        // (Should the preview not have waited, the writer is let go all the same.)
        const std::lock_guard lock(mutex);
        goOn = true;
        wake.notify_all();
    }
    writer.join();
    QVERIFY(ticks >= 5);
    QCOMPARE(child<QTableWidget>(QStringLiteral("ListView1"))->rowCount(), 3);
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
}

// "Exporteren…" writes the groups to the file chosen, beside the window,
// and says how many; the window is usable again after it.
void TestWindow::exportFromTheWindow()
{
    for (int group : {3, 1, 2})
        db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (%1, 'G')").arg(group));
    const QString path = dir_->filePath(QStringLiteral("uit.xlsx"));
    dialogs_->savePath = path;
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdExporteren")), Qt::LeftButton);
    QCOMPARE(dialogs_->texts(), QStringList{QStringLiteral("3 groepen geëxporteerd naar %1.").arg(path)});
    QVERIFY(QFile::exists(path));
    QVERIFY(child<QPushButton>(QStringLiteral("cmdExporteren"))->isEnabled());
    QVERIFY(child<QPushButton>(QStringLiteral("cmd"))->isEnabled());
    QVERIFY(!child<QPushButton>(QStringLiteral("cmdStop"))->isEnabled());
    // A file the export cannot write says so, and nothing is left under its name.
    dialogs_->messages.clear();
    dialogs_->savePath = dir_->filePath(QStringLiteral("geen-map/uit.csv"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdExporteren")), Qt::LeftButton);
    QVERIFY2(dialogs_->texts().value(0).startsWith(QStringLiteral("Het exporteren is mislukt: ")), qPrintable(dialogs_->texts().value(0)));
    QCOMPARE(programEnds_, 0);
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
