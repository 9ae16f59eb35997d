#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A small tmpfs in the folder, unmounted when it goes; mounted false where
// none can be mounted (mounting needs root, which CI has).
struct SmallDisk {
    QString folder;
    bool mounted = false;
    SmallDisk(const QString &path, const char *size) : folder(path)
    {
        QDir().mkpath(folder);
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
};
