// artikelgroep-import: the window.

#include "main_window.h"
#include "run_beside.h"
#include "platform/process.h"
#include "platform/translations.h"
#include "qt_dialogs.h"
#include "screen_fit.h"
#include "values/error.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char *kHelp =
    "Gebruik: artikelgroep-import [--installatiemap MAP]\n"
    "\n"
    "Het venster voor het importeren van artikelgroepen uit een tekstbestand.\n"
    "\n"
    "Opties:\n"
    "  --installatiemap MAP   de map met iodb.sys en artikelgroep-import.ini\n"
    "                         (standaard de map van het programma)\n"
    "  --help                 deze uitleg\n"
    "  --version              de versie van het programma\n"
    "\n"
    "Zonder beeldscherm: gebruik artikelgroep-batch (zie artikelgroep-batch --help).\n";

// Whether a window can be shown here: a platform was chosen, or an X or
// Wayland display is there.
bool displayAvailable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

QtMessageHandler qtMessages = nullptr;
bool applicationStands = false;

QStringList heldMessages;

// Until the application stands, a fatal message is the display's: the
// Dutch sentence first, then what Qt said on the way.
void beforeTheWindow(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!applicationStands) {
        heldMessages.append(message);
        if (type != QtFatalMsg)
            return;
        std::fputs("Geen beeldscherm gevonden; gebruik artikelgroep-batch.\n", stderr);
        for (const QString &held : std::as_const(heldMessages))
            std::fprintf(stderr, "%s\n", held.toLocal8Bit().constData());
        std::_Exit(1);
    }
    if (qtMessages)
        qtMessages(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    agi::disableCoreDumps();

    // The command line is read before any window exists, so that --help
    // and --version also work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    const QCommandLineOption folderOption(QStringLiteral("installatiemap"), QString(), QStringLiteral("MAP"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({folderOption, helpOption, versionOption});
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString problem = !unknown.isEmpty() ? QStringLiteral("Onbekende optie: --%1").arg(unknown.first())
            : !parser.positionalArguments().isEmpty() ? QStringLiteral("Onbekend argument: %1").arg(parser.positionalArguments().first())
                                                      : QStringLiteral("Onjuiste opties: %1").arg(parser.errorText());
        std::fprintf(stderr, "%s\n%s", problem.toLocal8Bit().constData(), kHelp);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("artikelgroep-import %d.%d.%d\n", AGI_VERSION_MAJOR, AGI_VERSION_MINOR, AGI_VERSION_PATCH);
        return 0;
    }
    if (parser.isSet(folderOption) && !QFileInfo(parser.value(folderOption)).isDir()) {
        std::fprintf(stderr, "De installatiemap bestaat niet: %s\n", parser.value(folderOption).toLocal8Bit().constData());
        return 2;
    }
    if (!displayAvailable()) {
        std::fputs("Geen beeldscherm gevonden; gebruik artikelgroep-batch.\n", stderr);
        return 1;
    }

    // A display that is named but cannot be opened makes Qt end the program
    // with its own English message: said in Dutch, as when there is none.
    qtMessages = qInstallMessageHandler(&beforeTheWindow);
    QApplication app(argc, argv);
    applicationStands = true;
    for (const QString &held : std::as_const(heldMessages))
        std::fprintf(stderr, "%s\n", held.toLocal8Bit().constData());
    heldMessages.clear();
    agi::loadDutchTranslations(app);
    // No display name: the title bar shows the window's caption exactly.
    QApplication::setApplicationName(QStringLiteral("artikelgroep-import"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(AGI_VERSION_MAJOR).arg(AGI_VERSION_MINOR).arg(AGI_VERSION_PATCH));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.artikelgroepimport.Import"));

    agi::Installation installation;
    try {
        installation = agi::readInstallation(parser.isSet(folderOption) ? parser.value(folderOption)
                                                                        : agi::defaultInstallationFolder(QCoreApplication::applicationDirPath()));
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
    // Centred on the screen; on a screen too small for it, scrolled.
    QWidget *shown = agi::showOnScreen(window, QGuiApplication::primaryScreen()->availableGeometry());
    const int result = app.exec();
    // A run the window gave up on still hangs on its thread, inside the
    // window's objects: the program ends without destroying them.
    if (agi::runThreadAbandoned()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(result);
    }
    if (shown != window.get())
        delete shown;
    return result;
}
