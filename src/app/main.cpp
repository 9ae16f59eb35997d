// artikelgroep-import: the window.

#include "main_window.h"
#include "platform/process.h"
#include "qt_dialogs.h"
#include "values/error.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include <memory>

int main(int argc, char *argv[])
{
    agi::disableCoreDumps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("artikelgroep-import"));
    QApplication::setApplicationDisplayName(agi::applicationTitle());
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(AGI_VERSION_MAJOR).arg(AGI_VERSION_MINOR).arg(AGI_VERSION_PATCH));

    QCommandLineParser parser;
    const QCommandLineOption folderOption(QStringLiteral("installatiemap"),
                                          QStringLiteral("De installatiemap (standaard de map van het programma)."),
                                          QStringLiteral("MAP"));
    parser.addOption(folderOption);
    parser.addHelpOption();
    parser.process(app);

    agi::Installation installation;
    try {
        installation = agi::readInstallation(parser.isSet(folderOption) ? parser.value(folderOption)
                                                                        : QCoreApplication::applicationDirPath());
    } catch (const agi::Error &e) {
        QMessageBox::information(nullptr, agi::applicationTitle(), e.message());
        return 2;
    }

    std::unique_ptr<agi::MainWindow> window;
    try {
        window = std::make_unique<agi::MainWindow>(installation);
    } catch (const agi::Error &e) {
        // The connection settings cannot be read: nothing may be imported anywhere.
        QMessageBox::information(nullptr, agi::applicationTitle(), e.message());
        return 2;
    }
    // Centred on the screen.
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            QGuiApplication::primaryScreen()->availableGeometry()));
    window->show();
    return app.exec();
}
