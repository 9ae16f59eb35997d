// artikelgroep-screenshot: draws the window with a previewed file and a
// mapping made, and saves it as a PNG, for the documentation.
//   artikelgroep-screenshot INSTALLATIEMAP BRONBESTAND UITVOER.png

#include "main_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {

// Answers the file dialog with the given file; shows no message boxes.
class FixedChoice : public agi::Dialogs {
public:
    explicit FixedChoice(QString path) : path_(std::move(path)) {}
    void showMessage(const QString &text, agi::MessageIcon) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    agi::FileChoice chooseFile(const QString &) override { return {agi::FileChoice::Result::Chosen, path_, {}}; }
    bool ask(const QString &) override { return true; }
    bool offerReport(const QString &text) override
    {
        showMessage(text, agi::MessageIcon::Information);
        return false;
    }
    void showReport(const agi::ReportCollector &) override {}
    QString chooseSaveFile(const QString &) override { return {}; }

private:
    QString path_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("Gebruik: artikelgroep-screenshot INSTALLATIEMAP BRONBESTAND UITVOER.png\n", stderr);
        return 2;
    }
    FixedChoice dialogs(QString::fromLocal8Bit(argv[2]));
    agi::MainWindow window(agi::readInstallation(QString::fromLocal8Bit(argv[1])), &dialogs);
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("cmdZoekBestand"))->click();
    const std::pair<const char *, const char *> mapping[] = {
        {"txtKolomArtikelgroep", "1"}, {"txtKolomOmschrijving", "2"}, {"txtKolomAldocCodes", "3"},
        {"txtkolomMerk", "4"},         {"txtKolomMerkcode", "5"},     {"txtKolomInkoopkorting", "7"}};
    for (const auto &[box, column] : mapping)
        window.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(QString::fromLatin1(column));
    window.findChild<QTableWidget *>(QStringLiteral("ListView1"))->horizontalHeader()->sectionClicked(7);
    QTimer::singleShot(500, &app, [&] {
        const bool saved = window.grab().save(QString::fromLocal8Bit(argv[3]));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
