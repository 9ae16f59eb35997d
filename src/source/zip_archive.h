#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

struct zip;
struct zip_file;

namespace agi {

// A zip archive opened for reading (through libzip), and its members read
// as devices. Every failure is an Error of kind File whose message says,
// in Dutch, what is wrong with the archive.
class ZipArchive {
public:
    // Fails when the file is not a zip archive or cannot be read.
    explicit ZipArchive(const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool contains(const QString &member) const;
    // The member, unpacked as it is read; fails when it is missing or
    // encrypted. Reading fails (the device reports an error) once the member
    // unpacks to more than a zip bomb's bound.
    std::unique_ptr<QIODevice> open(const QString &member) const;
    // A small member whole (at most maxBytes unpacked).
    QByteArray readAll(const QString &member, qint64 maxBytes = qint64(64) << 20) const;

private:
    zip *archive_ = nullptr;
};

// How far a member may unpack: beyond both, it is taken for a zip bomb.
inline constexpr qint64 kMaxUnpackedRatio = 100;
inline constexpr qint64 kMaxUnpackedBytes = qint64(1) << 30;

} // namespace agi
