#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

namespace agi {

// The code page source and settings files are read in unless configured otherwise.
inline constexpr const char *kDefaultEncoding = "windows-1252";

// Reads a text file one line at a time without holding it whole. A line ends
// at CR, CR LF or LF alone; the end is not part of the line, the last line
// needs no end, and an end at the very end of the file starts no further line.
// Bytes are decoded in the given code page, or as UTF-8 when the file begins
// with the UTF-8 byte-order mark (the mark itself is dropped).
class LineReader {
public:
    explicit LineReader(QByteArray encoding = kDefaultEncoding);

    // Fails with a File error naming the path when the file cannot be opened
    // or the code page is unknown.
    void open(const QString &path);
    bool isOpen() const { return file_.isOpen(); }
    void close();

    // True when no further line can be read; a read error also ends the file.
    bool atEnd();

    // The next line; fails with a File error when the file cannot be read.
    QString readLine();

    // How many bytes of the file the lines read so far took, line ends included.
    qint64 bytesConsumed() const { return consumed_; }

private:
    bool fill();
    void learnLatin1Bytes();
    QString decode(const char *bytes, qsizetype length);

    QByteArray encoding_;
    QFile file_;
    QStringDecoder decoder_;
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
};

// The number of lines of a file by the same line ends as LineReader, counted
// in large blocks without decoding. Fails with a File error when the file
// cannot be opened or read.
qint64 countLines(const QString &path);

// Reads every line of a small file (settings files); an unreadable or missing
// file gives no lines.
QStringList readAllLines(const QString &path, const QByteArray &encoding = kDefaultEncoding);

} // namespace agi
