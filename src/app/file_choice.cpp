/*
 * Supplies the file dialog's start folder and turns its three outcomes into a path, or a message
 * and the empty text.
 */
#include "dialogs.h"

#include <QDir>

namespace agi {

QString startFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QDir::rootPath();
#endif
}

QString KiesBestand(Dialogs &dialogs, const QString &startFolder)
{
    const FileChoice choice = dialogs.chooseFile(startFolder);
    switch (choice.result) {
    case FileChoice::Result::Chosen:
        return choice.path;
    case FileChoice::Result::Cancelled:
        dialogs.showMessage(QStringLiteral("Let op, er is geen bestand geselecteerd!"), MessageIcon::None);
        break;
    case FileChoice::Result::Failed:
        dialogs.showMessage(QStringLiteral("Er is een fout opgetreden!") + choice.errorDescription, MessageIcon::Information);
        break;
    }
    // Cancel and failure both end here, so a caller tests for the empty text, as toonVoorbeeld()
    // does.
    return QStringLiteral("");
}

} // namespace agi
