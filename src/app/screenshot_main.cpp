// artikelgroep-screenshot: draws the window with a previewed file and a
// mapping made, and saves it as a PNG, for the documentation.
//   artikelgroep-screenshot INSTALLATIEMAP BRONBESTAND UITVOER.png [VERSLAG.png]
// With AGI_SCREENSHOT=melding it saves a message box the window opens
// instead; with AGI_SCREENSHOT=scherm the window as the screen it runs on
// shows it (scrolled on a small one).

#include "main_window.h"
#include "qt_dialogs.h"
#include "report_dialog.h"
#include "screen_fit.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

#include <cstdio>

namespace {

// Answers the file dialog with the given file; shows no message boxes.
class FixedChoice : public agi::Dialogs {
public:
    // The path is taken by value and moved in; chooseFile then hands out this same path however
    // often the window asks.
    explicit FixedChoice(QString path) : path_(std::move(path)) {}
    // Text goes to stderr, so a run with nobody at the screen does not wait for a click on a
    // message box.
    void showMessage(const QString &text, agi::MessageIcon) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    agi::FileChoice chooseFile(const QString &) override { return {agi::FileChoice::Result::Chosen, path_, {}}; }
    bool ask(const QString &, const QString &) override { return true; }
    bool offerReport(const QString &text) override
    {
        showMessage(text, agi::MessageIcon::Information);
        return true;
    }
    // Keeps a copy of the report, because main builds its ReportDialog from it after the import
    // has handed it over. The change list is ignored.
    void showReport(const agi::ReportCollector &report, const agi::ChangeCollector * = nullptr) override { report_ = report; }
    const agi::ReportCollector &report() const { return report_; }
    QString chooseSaveFile(const QString &) override { return {}; }

private:
    QString path_;
    agi::ReportCollector report_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // argc counts the program name too: 4 means the three fixed arguments, 5 means VERSLAG.png was
    // given as well.
    if (argc != 4 && argc != 5) {
        std::fputs("Gebruik: artikelgroep-screenshot INSTALLATIEMAP BRONBESTAND UITVOER.png [VERSLAG.png]\n", stderr);
        return 2;
    }
    FixedChoice dialogs(QString::fromLocal8Bit(argv[2]));
    // An unset variable gives an empty string, which matches neither mode and so falls through to
    // the ordinary picture.
    const QString mode = qEnvironmentVariable("AGI_SCREENSHOT");
    const QString output = QString::fromLocal8Bit(argv[3]);
    if (mode == u"scherm") {
        auto window = std::make_unique<agi::MainWindow>(agi::readInstallation(QString::fromLocal8Bit(argv[1])), &dialogs);
        // findChild goes by object name and gives null when there is no such child, so renaming a
        // control in the window needs the same change here.
        window->findChild<QPushButton *>(QStringLiteral("cmdZoekBestand"))->click();
        QWidget *shown = agi::showOnScreen(window, QGuiApplication::primaryScreen()->availableGeometry());
        // The half second lets the event loop lay out and paint the window before it is grabbed.
        // Capturing by reference works because app.exec() runs in this same block, while the
        // locals still exist. A picture that cannot be saved gives exit code 1.
        QTimer::singleShot(500, &app, [&] { app.exit(shown->grab().save(output) ? 0 : 1); });
        const int result = app.exec();
        // When the window itself was shown, the unique_ptr frees it; deleting it here as well
        // would free it twice.
        if (shown != window.get())
            delete shown;
        return result;
    }
    // Declared after dialogs, so it is destroyed first and its pointer to them stays valid for its
    // whole life.
    agi::MainWindow window(agi::readInstallation(QString::fromLocal8Bit(argv[1])), &dialogs);
    window.show();
    if (mode == u"melding") {
        // The real box, as the window opens it.
        QTimer::singleShot(500, &app, [&] {
            // showMessage gives back no pointer to its box, so the box is looked up as the active
            // modal widget. Without one, saved stays false and the exit code is 1.
            QWidget *box = QApplication::activeModalWidget();
            const bool saved = box && box->grab().save(output);
            if (auto *messageBox = qobject_cast<QMessageBox *>(box))
                messageBox->done(QMessageBox::Ok);
            app.exit(saved ? 0 : 1);
        });
        agi::QtDialogs(&window).showMessage(QStringLiteral("De import is gestopt na 111300 regels: 110000 aangemaakt, 1300 bijgewerkt "
                                                           "(proefimport: niets opgeslagen)."),
                                            agi::MessageIcon::Information);
        return app.exec();
    }
    window.findChild<QPushButton *>(QStringLiteral("cmdZoekBestand"))->click();
    // These are object names, matched with case, so the small k in txtkolomMerk has to stay.
    const std::pair<const char *, const char *> mapping[] = {
        {"txtKolomArtikelgroep", "1"}, {"txtKolomOmschrijving", "2"}, {"txtKolomAldocCodes", "3"},
        {"txtkolomMerk", "4"},         {"txtKolomMerkcode", "5"},     {"txtKolomInkoopkorting", "7"}};
    for (const auto &[box, column] : mapping)
        window.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(QString::fromLatin1(column));
    // Emits the header's signal directly, as a click on it would. Sections count from 0, so 7 is
    // the eighth column.
    window.findChild<QTableWidget *>(QStringLiteral("ListView1"))->horizontalHeader()->sectionClicked(7);
    // Declared outside the timer's lambda: the dialog has to live until the second timer grabs it,
    // long after the first lambda has returned.
    std::unique_ptr<agi::ReportDialog> reportDialog;
    QTimer::singleShot(500, &app, [&] {
        if (!window.grab().save(QString::fromLocal8Bit(argv[3]))) {
            app.exit(1);
            return;
        }
        if (argc == 4) {
            app.exit(0);
            return;
        }
        // The report of importing the file, as the dialog shows it.
        window.setEndProgram([] {});
        // The report is read straight after this click, so showReport must have been called by the
        // time click() returns; otherwise the dialog would show the empty collector that
        // FixedChoice started with.
        window.findChild<QPushButton *>(QStringLiteral("cmd"))->click();
        reportDialog = std::make_unique<agi::ReportDialog>(dialogs.report(), dialogs);
        reportDialog->show();
        QTimer::singleShot(500, &app, [&] { app.exit(reportDialog->grab().save(QString::fromLocal8Bit(argv[4])) ? 0 : 1); });
    });
    return app.exec();
}
