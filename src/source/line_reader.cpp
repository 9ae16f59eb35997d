#include "line_reader.h"

#include "text_encoding.h"
#include "values/error.h"

#include <algorithm>
#include <cstring>

namespace agi {
namespace {

constexpr qsizetype kBlockSize = 1 << 20;

Error fileError(const QString &path, const QString &reason)
{
    return Error(ErrorKind::File, QStringLiteral("Het bestand kan niet worden gelezen: %1 (%2)").arg(path, reason));
}

} // namespace

LineReader::LineReader(QByteArray encoding, qsizetype maxLineBytes)
    : encoding_(std::move(encoding)), maxLineBytes_(maxLineBytes)
{
}

void LineReader::open(const QString &path)
{
    close();
    decoder_ = CodePageDecoder(encoding_);
    if (!decoder_.isValid())
        throw Error(ErrorKind::File, QStringLiteral("Onbekende tekenset: %1").arg(QString::fromLatin1(encoding_)));
    learnLatin1Bytes();
    file_.setFileName(path);
    if (path.isEmpty() || !file_.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path));
    buffer_.clear();
    pos_ = 0;
    consumed_ = 0;
    fileEnded_ = false;
    readFailed_ = false;
    started_ = false;
    interrupted_ = false;
    wide_.reset();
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
        firstBytes_ = buffer_.first(std::min(buffer_.size(), kEncodingHeadBytes));
        inUse_ = recognise_ ? agi::recogniseEncoding(firstBytes_, encoding_) : encoding_;
        if (inUse_ != encoding_) {
            decoder_ = CodePageDecoder(inUse_);
            learnLatin1Bytes();
        }
        if (const auto form = utf16FormOf(buffer_, inUse_)) {
            const bool marked = utf16FormOf(QByteArrayView(buffer_).first(std::min<qsizetype>(2, buffer_.size())), {}).has_value();
            startWide(*form, marked ? 2 : 0);
        } else if (buffer_.size() >= 3 && std::memcmp(buffer_.constData(), "\xEF\xBB\xBF", 3) == 0) {
            decoder_ = CodePageDecoder(QStringConverter::Utf8);
            latin1Below80_ = latin1From80_ = false;
            inUse_ = QByteArrayLiteral("UTF-8");
            pos_ = 3;
            consumed_ = 3;
        }
    }
    if (wide_)
        widen(old);
    return true;
}

std::optional<QStringConverter::Encoding> utf16FormOf(QByteArrayView head, const QByteArray &encoding)
{
    if (head.size() >= 2 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xFE)
        return QStringConverter::Utf16LE;
    if (head.size() >= 2 && quint8(head[0]) == 0xFE && quint8(head[1]) == 0xFF)
        return QStringConverter::Utf16BE;
    const QByteArray name = encoding.toUpper();
    if (name == "UTF-16LE")
        return QStringConverter::Utf16LE;
    if (name == "UTF-16BE")
        return QStringConverter::Utf16BE;
    if (name == "UTF-16")
        return QStringConverter::Utf16LE; // no mark: as Windows writes it
    return std::nullopt;
}

void LineReader::startWide(QStringConverter::Encoding encoding, qsizetype markLength)
{
    wide_.emplace(encoding);
    inUse_ = encoding == QStringConverter::Utf16BE ? QByteArrayLiteral("UTF-16BE") : QByteArrayLiteral("UTF-16LE");
    decoder_ = CodePageDecoder(QStringConverter::Utf8);
    latin1Below80_ = latin1From80_ = false;
    buffer_.remove(0, markLength);
}

// The bytes read from `from` on are UTF-16: they are replaced by their text
// in UTF-8. The decoder keeps a half character across blocks.
void LineReader::widen(qsizetype from)
{
    const QString text = wide_->decode(QByteArrayView(buffer_).sliced(from));
    buffer_.resize(from);
    buffer_.append(text.toUtf8());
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

namespace {

// The offset of the first CR or LF in [from, size) of p, or size. The LF is
// found first and the CR only searched before it: both searches go through
// memchr, many bytes at a time, where a loop would test each byte twice.
qsizetype firstLineEnd(const char *p, qsizetype from, qsizetype size)
{
    const void *lf = std::memchr(p + from, '\n', size_t(size - from));
    const qsizetype limit = lf ? static_cast<const char *>(lf) - p : size;
    const void *cr = std::memchr(p + from, '\r', size_t(limit - from));
    return cr ? static_cast<const char *>(cr) - p : limit;
}

} // namespace

void LineReader::learnLatin1Bytes()
{
    auto sameAsLatin1 = [this](int from, int to) {
        QByteArray bytes;
        for (int b = from; b <= to; ++b)
            bytes.append(char(b));
        const QString decoded = decoder_.decode(bytes);
        return decoded == QString::fromLatin1(bytes);
    };
    latin1Below80_ = sameAsLatin1(0x00, 0x7F) && sameAsLatin1(0xA0, 0xFF);
    latin1From80_ = latin1Below80_ && sameAsLatin1(0x80, 0x9F);
}

namespace {

// Whether any byte is one of 0x80-0x9F (the compiler vectorises the loop).
bool hasByteFrom80To9F(const char *bytes, qsizetype length)
{
    auto from80To9F = [](char byte) { return quint8(byte - 0x80) < 0x20; };
    // Eight bytes at a time: most lines are ASCII, with no byte from 0x80 on at all.
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((word & 0x8080808080808080ULL) && std::any_of(bytes + i, bytes + i + 8, from80To9F))
            return true;
    }
    return std::any_of(bytes + i, bytes + length, from80To9F);
}

} // namespace

QString LineReader::decode(const char *bytes, qsizetype length)
{
    if (latin1Below80_ && (latin1From80_ || !hasByteFrom80To9F(bytes, length)))
        return QString::fromLatin1(bytes, length);
    return decoder_.decode(QByteArrayView(bytes, length));
}

QString LineReader::readLine()
{
    if (!file_.isOpen())
        throw Error(ErrorKind::File, QStringLiteral("Er is geen bestand geopend"));
    qsizetype scanned = 0; // bytes after pos_ known to hold no line end
    for (;;) {
        const char *line = buffer_.constData() + pos_;
        qsizetype available = buffer_.size() - pos_;
        const qsizetype length = firstLineEnd(line, scanned, available);
        if (length > maxLineBytes_)
            skipLongLine();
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
        QString text = decode(line, length);
        pos_ += length + endLength;
        consumed_ += length + endLength;
        return text;
    }
}

void LineReader::skipLongLine()
{
    // What is buffered belongs to the long line up to its end, if that is
    // there: the buffer is searched and dropped, block by block.
    for (;;) {
        const char *bytes = buffer_.constData() + pos_;
        const qsizetype available = buffer_.size() - pos_;
        const qsizetype length = firstLineEnd(bytes, 0, available);
        if (length < available) {
            qsizetype end = length + 1;
            if (bytes[length] == '\r') {
                // A CR at the buffer's end may be the first half of CR LF.
                if (end == available) {
                    pos_ += length;
                    consumed_ += length;
                    if (fill() && buffer_.size() > pos_ + 1 && buffer_[pos_ + 1] == '\n')
                        end = 2;
                    else
                        end = 1;
                    pos_ += end;
                    consumed_ += end;
                    break;
                }
                if (bytes[end] == '\n')
                    ++end;
            }
            pos_ += end;
            consumed_ += end;
            break;
        }
        consumed_ += available;
        buffer_.clear();
        pos_ = 0;
        if (interrupt_ && interrupt_()) {
            fileEnded_ = true;
            interrupted_ = true;
            break;
        }
        if (!fill()) {
            if (readFailed_)
                throw fileError(file_.fileName(), file_.errorString());
            break;
        }
    }
    // The buffer no longer needs the room the long line took.
    if (buffer_.capacity() > 4 * kBlockSize) {
        buffer_ = buffer_.mid(pos_);
        pos_ = 0;
    }
    throw Error(ErrorKind::LineTooLong,
                QStringLiteral("De regel is langer dan %1 MiB en wordt overgeslagen").arg(maxLineBytes_ >> 20));
}

namespace {

// Adds the line ends in [p, end) to ends: every CR, and every LF that no CR
// comes just before, as CR LF is one end. afterCr carries the last byte
// across blocks. The loop has no branch, so the compiler compares many
// bytes at a time.
void addLineEnds(const char *p, const char *end, qint64 &ends, bool &afterCr)
{
    if (p == end)
        return;
    qint64 found = (*p == '\n' && !afterCr) ? 1 : 0;
    // Each byte adds at most one (a CR, or an LF after another byte), so a
    // byte-wide sum holds 255 of them: the width the compares come in.
    for (const char *q = p; end - q > 1;) {
        const qsizetype n = std::min<qsizetype>(255, end - q - 1);
        quint8 sum = 0;
        for (qsizetype i = 0; i < n; ++i)
            sum += quint8((q[i] == '\r') | ((q[i + 1] == '\n') & (q[i] != '\r')));
        found += sum;
        q += n;
    }
    afterCr = end[-1] == '\r';
    ends += found + (afterCr ? 1 : 0);
}

} // namespace

qint64 countRecords(LineSource &source, const QString &path)
{
    qint64 records = 0;
    while (!source.atEnd()) {
        try {
            source.readLine();
        } catch (const Error &e) {
            if (e.kind() != ErrorKind::LineTooLong)
                throw;
        }
        ++records;
    }
    if (source.readFailed())
        throw fileError(path, QStringLiteral("leesfout"));
    return records;
}

qint64 countLines(const QString &path, const QByteArray &encoding)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path));
    if (utf16FormOf(file.peek(2), encoding)) {
        // Read as the run reads it: line ends are found in the decoded text.
        file.close();
        LineReader reader(encoding);
        reader.open(path);
        return countRecords(reader, path);
    }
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
    LineReader reader(encoding, kMaxSettingsLineBytes);
    // A line beyond the bound fails the file: it is not read to its end,
    // which an endless device never has.
    reader.setInterrupt([] { return true; });
    reader.open(path);
    while (!reader.atEnd())
        lines.append(reader.readLine());
    if (reader.readFailed())
        throw fileError(path, QStringLiteral("leesfout"));
    return lines;
}

} // namespace agi
