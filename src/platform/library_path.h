#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace agi {

// A path as the C libraries take it: SQLite and libzip read UTF-8 on Windows
// (the ANSI code page cannot name every file there), and the file system's
// own encoding elsewhere.
inline QByteArray libraryPath(const QString &path)
{
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace agi
