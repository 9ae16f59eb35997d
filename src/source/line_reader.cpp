#include "line_reader.h"

#include "values/error.h"

#include <algorithm>
#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>

namespace agi {
namespace {

constexpr qsizetype kBlockSize = 1 << 20;

Error fileError(const QString &path, const QString &reason)
{
    return Error(ErrorKind::File, QStringLiteral("Het bestand kan niet worden gelezen: %1 (%2)").arg(path, reason));
}

} // namespace

LineReader::LineReader(QByteArray encoding) : encoding_(std::move(encoding)) {}

void LineReader::open(const QString &path)
{
    close();
    decoder_ = QStringDecoder(encoding_.constData(), QStringConverter::Flag::Stateless);
    if (!decoder_.isValid())
        throw Error(ErrorKind::File, QStringLiteral("Onbekende tekenset: %1").arg(QString::fromLatin1(encoding_)));
    file_.setFileName(path);
    if (path.isEmpty() || !file_.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path));
    buffer_.clear();
    pos_ = 0;
    consumed_ = 0;
    fileEnded_ = false;
    readFailed_ = false;
    started_ = false;
}

void LineReader::close()
{
    if (file_.isOpen())
        file_.close();
    buffer_.clear();
    pos_ = 0;
}

// Appends the next block to what is left of the buffer; false at the end.
bool LineReader::fill()
{
    if (fileEnded_)
        return false;
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old = buffer_.size();
    // Grow geometrically so that one very long line costs linear time.
    if (buffer_.capacity() < old + kBlockSize)
        buffer_.reserve(std::max(2 * buffer_.capacity(), old + kBlockSize));
    buffer_.resize(old + kBlockSize);
    const qint64 got = file_.read(buffer_.data() + old, kBlockSize);
    if (got <= 0) {
        buffer_.resize(old);
        fileEnded_ = true;
        readFailed_ = got < 0;
        return false;
    }
    buffer_.resize(old + got);
    if (!started_) {
        started_ = true;
        if (buffer_.size() >= 3 && std::memcmp(buffer_.constData(), "\xEF\xBB\xBF", 3) == 0) {
            decoder_ = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            pos_ = 3;
            consumed_ = 3;
        }
    }
    return true;
}

bool LineReader::atEnd()
{
    if (!file_.isOpen())
        return true;
    while (pos_ >= buffer_.size()) {
        if (!fill())
            return true;
    }
    return false;
}

QString LineReader::readLine()
{
    if (!file_.isOpen())
        throw Error(ErrorKind::File, QStringLiteral("Er is geen bestand geopend"));
    qsizetype scanned = 0; // bytes after pos_ known to hold no line end
    for (;;) {
        const char *line = buffer_.constData() + pos_;
        qsizetype available = buffer_.size() - pos_;
        qsizetype length = scanned;
        while (length < available && line[length] != '\r' && line[length] != '\n')
            ++length;
        if (length == available) {
            // No line end yet: read on, or the file ends inside this line.
            scanned = length;
            if (fill())
                continue;
            if (readFailed_)
                throw fileError(file_.fileName(), file_.errorString());
            // fill() may have moved the buffer even when nothing was read.
            line = buffer_.constData() + pos_;
        } else if (line[length] == '\r' && length + 1 == available) {
            // A CR at the end of the buffer may be the first half of CR LF.
            scanned = length;
            if (fill())
                continue;
            line = buffer_.constData() + pos_;
        }
        qsizetype endLength = 0;
        if (length < available) {
            endLength = 1;
            if (line[length] == '\r' && length + 1 < available && line[length + 1] == '\n')
                endLength = 2;
        }
        QString text = decoder_.decode(QByteArrayView(line, length));
        pos_ += length + endLength;
        consumed_ += length + endLength;
        return text;
    }
}

namespace {

// Adds the line ends in [p, end) to ends: every LF and every CR, less each
// CR that an LF follows, as CR LF is one end. afterCr carries the last byte
// across blocks. Sixteen bytes are compared at a time where the processor
// can, which keeps the count close to the speed of reading the file.
void addLineEnds(const char *p, const char *end, qint64 &ends, bool &afterCr)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        const unsigned pairs = ((crs << 1) | (afterCr ? 1u : 0u)) & lfs;
        ends += std::popcount(crs) + std::popcount(lfs) - std::popcount(pairs);
        afterCr = (crs >> 15) != 0;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n') {
            if (!afterCr)
                ++ends;
            afterCr = false;
        } else {
            afterCr = *p == '\r';
            if (afterCr)
                ++ends;
        }
    }
}

} // namespace

qint64 countLines(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path));
    QByteArray block(kBlockSize, Qt::Uninitialized);
    qint64 ends = 0;
    bool afterCr = false;  // the previous byte was CR, so an LF now belongs to it
    bool openLine = false; // bytes have been seen since the last line end
    bool first = true;
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            throw fileError(path, file.errorString());
        if (got == 0)
            break;
        const char *p = block.constData();
        const char *end = p + got;
        // The UTF-8 byte-order mark is no part of the first line.
        if (first && got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        first = false;
        if (p == end)
            continue;
        addLineEnds(p, end, ends, afterCr);
        openLine = end[-1] != '\r' && end[-1] != '\n';
    }
    // A last line without a line end is a line too.
    return ends + (openLine ? 1 : 0);
}

QStringList readAllLines(const QString &path, const QByteArray &encoding)
{
    QStringList lines;
    try {
        LineReader reader(encoding);
        reader.open(path);
        while (!reader.atEnd())
            lines.append(reader.readLine());
    } catch (const Error &) {
        return {};
    }
    return lines;
}

} // namespace agi
