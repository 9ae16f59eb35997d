#pragma once

#include "line_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include "code_page.h"

#include <functional>
#include <optional>

namespace agi {

// The code page source and settings files are read in unless configured otherwise.
inline constexpr const char *kDefaultEncoding = "windows-1252";

// The longest line a source file may hold: far beyond any real export (a
// line of all 27 fields at their longest is under 4 KiB), and small enough
// that memory stays bounded. A longer line is skipped whole.
inline constexpr qsizetype kMaxLineBytes = qsizetype(64) << 20;
// The longest line of a settings file (iodb.sys, the product's files, the ini).
inline constexpr qsizetype kMaxSettingsLineBytes = qsizetype(1) << 20;

// Reads a text file one line at a time without holding it whole. A line ends
// at CR, CR LF or LF alone; the end is not part of the line, the last line
// needs no end, and an end at the very end of the file starts no further line.
// Bytes are decoded in the given code page, or as UTF-8 when the file begins
// with the UTF-8 byte-order mark (the mark itself is dropped). A UTF-16 file
// (a UTF-16 byte-order mark, or the code page UTF-16, UTF-16LE or UTF-16BE)
// is decoded before it is cut, so its line ends, the line limit and the
// line count work on the decoded text.
class LineReader : public LineSource {
public:
    explicit LineReader(QByteArray encoding = kDefaultEncoding, qsizetype maxLineBytes = kMaxLineBytes);

    // The code page is judged from the file's first bytes (see
    // text_encoding.h), the one given only where they say nothing.
    void recogniseEncoding() { recognise_ = true; }
    // The code page the lines are decoded in, once the first line is read.
    QByteArray encodingInUse() const { return inUse_; }
    // The file's first bytes as read (up to kEncodingHeadBytes), mark included.
    QByteArray firstBytes() const { return firstBytes_; }

    // Fails with a File error naming the path when the file cannot be opened
    // or the code page is unknown.
    void open(const QString &path);
    bool isOpen() const { return file_.isOpen(); }
    void close() override;

    // True when no further line can be read; a read error also ends the file.
    bool atEnd() override;

    // The next line; fails with a File error when the file cannot be read,
    // and with a LineTooLong error for a line of more than maxLineBytes,
    // after which the reader stands after that line's end, at the next line.
    QString readLine() override;

    // Whether reading the file failed (which atEnd() takes as its end).
    bool readFailed() const override { return readFailed_; }

    // How many bytes of the file the lines read so far took, line ends
    // included (of a UTF-16 file: of its text in UTF-8).
    qint64 bytesConsumed() const { return consumed_; }

    // Asked while a line beyond the bound is read through to its end, which
    // on an endless source (/dev/zero) never comes: true ends the source
    // there, the line skipped as too long.
    void setInterrupt(std::function<bool()> asked) override { interrupt_ = std::move(asked); }
    // Whether the source was ended that way.
    bool interrupted() const { return interrupted_; }

private:
    bool fill();
    [[noreturn]] void skipLongLine();
    void learnLatin1Bytes();
    QString decode(const char *bytes, qsizetype length);
    void startWide(QStringConverter::Encoding encoding, qsizetype markLength);
    void widen(qsizetype from);

    QByteArray encoding_;
    qsizetype maxLineBytes_;
    QFile file_;
    CodePageDecoder decoder_;
    // Which bytes the code page decodes as the same code point, as Latin-1
    // does: a line of such bytes only is decoded by Qt's Latin-1 conversion,
    // many times faster than a code page's own.
    bool latin1Below80_ = false;  // 0x00-0x7F and 0xA0-0xFF
    bool latin1From80_ = false;   // 0x80-0x9F too
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 consumed_ = 0;
    bool fileEnded_ = false;
    bool readFailed_ = false;
    bool started_ = false;
    // A UTF-16 file is read through this decoder and held in UTF-8.
    std::optional<QStringDecoder> wide_;
    std::function<bool()> interrupt_;
    bool recognise_ = false;
    bool interrupted_ = false;
    QByteArray inUse_;
    QByteArray firstBytes_;
};

// The UTF-16 form a file is in by its byte-order mark or the code page
// named; none for any other file.
std::optional<QStringConverter::Encoding> utf16FormOf(QByteArrayView head, const QByteArray &encoding);

// The number of lines of a file by the same line ends as LineReader, counted
// in large blocks without decoding (a UTF-16 file: decoded). Fails with a
// File error when the file cannot be opened or read.
qint64 countLines(const QString &path, const QByteArray &encoding = kDefaultEncoding);

// The records a source gives up to its end, a line beyond the bound
// counted as one, as the run counts them. Fails with a File error naming
// the path when the source cannot be read.
qint64 countRecords(LineSource &source, const QString &path);

// Reads every line of a small file (settings files). Fails with a File error
// when the file cannot be opened or read, or holds a line longer than
// kMaxSettingsLineBytes; the caller decides what a missing file means.
QStringList readAllLines(const QString &path, const QByteArray &encoding = kDefaultEncoding);

} // namespace agi
