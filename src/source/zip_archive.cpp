/*
 * Opens a zip archive read-only through libzip and hands out its members as sequential devices
 * that unpack while they are read. Opening checks that a member exists and is not encrypted; the
 * device then counts what it unpacks and stops at a bound. Failures on opening are thrown as an
 * Error, while a failure during reading is reported by the device, which readAll() turns into an
 * Error again. The reasons libzip gives pass through one translation into Dutch.
 */
#include "zip_archive.h"

#include "platform/library_path.h"
#include "values/error.h"

#include <QFile>

#include <zip.h>

namespace agi {
namespace {

// The zip library's reason in Dutch, its own (English) text after it.
QString zipReason(const zip_error_t *error)
{
    // libzip keeps this text inside the error itself, hence the non-const pointer; the QString is
    // a copy that remains valid after the error is released.
    const QString library = QString::fromLocal8Bit(zip_error_strerror(const_cast<zip_error_t *>(error)));
    QString dutch;
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        // Returned without the library's text, as the plain sentence already says it all.
        return QStringLiteral("het is geen zip-archief");
    case ZIP_ER_CRC:
        dutch = QStringLiteral("de controlesom van de gegevens klopt niet");
        break;
    case ZIP_ER_INCONS:
        dutch = QStringLiteral("de inhoudsopgave van het archief klopt niet");
        break;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        dutch = QStringLiteral("de ingepakte gegevens zijn beschadigd");
        break;
    case ZIP_ER_EOF:
        dutch = QStringLiteral("het archief houdt onverwacht op");
        break;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        dutch = QStringLiteral("het archief kan niet worden gelezen");
        break;
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        dutch = QStringLiteral("het archief kan niet worden geopend");
        break;
    case ZIP_ER_MEMORY:
        dutch = QStringLiteral("er is niet genoeg geheugen");
        break;
    case ZIP_ER_COMPNOTSUPP:
        dutch = QStringLiteral("de inpakmethode wordt niet ondersteund");
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        dutch = QStringLiteral("het archief is versleuteld");
        break;
    case ZIP_ER_MULTIDISK:
        dutch = QStringLiteral("het archief bestaat uit meer delen");
        break;
    default:
        dutch = QStringLiteral("het archief is beschadigd");
        break;
    }
    return QStringLiteral("%1 (%2)").arg(dutch, library);
}

Error archiveError(const QString &reason)
{
    return Error(ErrorKind::File, reason);
}

// One member as a sequential device over libzip's inflater.
class ZipMemberDevice : public QIODevice {
public:
    // Takes ownership of the opened member. packed is its size in the archive, or 0 when that is
    // not known.
    ZipMemberDevice(zip_file_t *file, qint64 packed, QString name) : file_(file), packed_(packed), name_(std::move(name))
    {
        open(QIODevice::ReadOnly);
    }
    ~ZipMemberDevice() override
    {
        if (file_)
            zip_fclose(file_);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Once the bound was passed the member is closed, and each later read fails as well.
        if (!file_)
            return -1;
        const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(maxSize));
        if (got < 0) {
            setErrorString(QStringLiteral("%1: %2").arg(name_, zipReason(zip_file_get_error(file_))));
            return -1;
        }
        unpacked_ += got;
        // Both bounds must be passed. A member of 1 MiB may unpack to 1 GiB, as 100 times its size
        // is less; one of 20 MiB may reach 2000 MiB. With an unknown size of 0 only the 1 GiB
        // counts.
        if (unpacked_ > kMaxUnpackedBytes && unpacked_ > kMaxUnpackedRatio * packed_) {
            setErrorString(QStringLiteral("%1 pakt uit tot meer dan %2 MiB, meer dan %3 keer zijn grootte in het archief "
                                          "(een zipbom?)")
                               .arg(name_)
                               .arg(kMaxUnpackedBytes >> 20)
                               .arg(kMaxUnpackedRatio));
            // Closed at once and set to null, so that the destructor does not close it a second
            // time.
            zip_fclose(file_);
            file_ = nullptr;
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *file_;
    qint64 packed_;
    qint64 unpacked_ = 0;
    QString name_;
};

} // namespace

ZipArchive::ZipArchive(const QString &path)
{
    int code = 0;
    archive_ = zip_open(libraryPath(path).constData(), ZIP_RDONLY, &code);
    if (!archive_) {
        // There is no archive to ask for its error when opening fails, so one is built from the
        // bare code. The reason must be made before the error is released.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = zipReason(&error);
        zip_error_fini(&error);
        throw archiveError(why);
    }
}

ZipArchive::~ZipArchive()
{
    // Discards instead of closing, since an archive that is only read has nothing to write back.
    if (archive_)
        zip_discard(archive_);
}

bool ZipArchive::contains(const QString &member) const
{
    // Without flags the name must match exactly, upper and lower case included.
    return zip_name_locate(archive_, member.toUtf8().constData(), 0) >= 0;
}

std::unique_ptr<QIODevice> ZipArchive::open(const QString &member) const
{
    const zip_int64_t index = zip_name_locate(archive_, member.toUtf8().constData(), 0);
    if (index < 0)
        throw archiveError(QStringLiteral("het onderdeel %1 ontbreekt").arg(member));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0)
        throw archiveError(QStringLiteral("het onderdeel %1 kan niet worden gelezen").arg(member));
    // Tested before opening the member, so that the user reads about the password and not about a
    // member that cannot be read. libzip marks in valid which fields it filled in.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw archiveError(QStringLiteral("het werkboek is met een wachtwoord beveiligd"));
    zip_file_t *file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file)
        throw archiveError(QStringLiteral("het onderdeel %1 kan niet worden gelezen: %2").arg(member, zipReason(zip_get_error(archive_))));
    const qint64 packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
    return std::make_unique<ZipMemberDevice>(file, packed, member);
}

QByteArray ZipArchive::readAll(const QString &member, qint64 maxBytes) const
{
    const auto device = open(member);
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const qint64 got = device->read(block, sizeof block);
        if (got < 0)
            throw archiveError(device->errorString());
        if (got == 0)
            break;
        bytes.append(block, got);
        // Tested after each block, so at most one block of 64 KiB is held beyond the bound before
        // it fails.
        if (bytes.size() > maxBytes)
            throw archiveError(QStringLiteral("het onderdeel %1 is groter dan %2 MiB").arg(member).arg(maxBytes >> 20));
    }
    return bytes;
}

} // namespace agi
