#pragma once

// The bytes of a workbook's XML part read as tags and texts in the plain
// form spreadsheet programs write, several times faster than a general XML
// reader on the millions of small elements of a large sheet. Whatever is not
// certainly plain (comments, CDATA, declarations, other entities, another
// encoding, XML that is not well formed) is NotPlain: the caller leaves the
// part to the XML reader, which reads it again from its start.
#include "streamed_xml.h"
#include "text_encoding.h"
#include "workbook.h"

#include "values/error.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

namespace agi::workbook_detail {

// The part is in a form the scanner leaves to the XML reader.
struct NotPlain {};

class PlainXml {
public:
    explicit PlainXml(std::unique_ptr<QIODevice> device) : device_(std::move(device)) {}

protected:
    enum class Outside { Prolog, Ignored };

    // Left uninitialised: a tag is read millions of times, and only its
    // first attributeCount entries are ever set or read.
    struct Attribute {
        qsizetype name, nameEnd, value, valueEnd;
    };
    struct Tag {
        qsizetype name = 0, nameEnd = 0;
        bool end = false;
        bool selfClosing = false;
        // An attribute's name holds a colon or begins "xmlns" (not "xml:space" alone).
        bool unplainAttribute = false;
        int attributeCount = 0;
        Attribute attributes[32];
    };

    // Makes n bytes from pos_ available; false when the part ends first.
    bool ensure(qsizetype n)
    {
        while (buffer_.size() - pos_ < n) {
            if (ended_)
                return false;
            if (buffer_.size() - tokenStart_ > kMaxXmlTokenBytes)
                throw NotPlain{};
            const qsizetype old = buffer_.size();
            buffer_.resize(old + kBlock);
            const qint64 got = device_->read(buffer_.data() + old, kBlock);
            if (got < 0)
                throw Error(ErrorKind::File, device_->errorString());
            buffer_.resize(old + std::max<qint64>(got, 0));
            if (got == 0)
                ended_ = true;
        }
        return true;
    }

    // Drops what lies before the token to come; offsets move with it.
    void compact()
    {
        if (pos_ > 4 * kBlock) {
            buffer_.remove(0, pos_);
            pos_ = 0;
        }
        tokenStart_ = pos_;
    }

    char at(qsizetype i) const { return buffer_.at(i); }

    QByteArray name(const Tag &tag) const { return buffer_.mid(tag.name, tag.nameEnd - tag.name); }
    QByteArrayView nameView(const Tag &tag) const { return QByteArrayView(buffer_.constData() + tag.name, tag.nameEnd - tag.name); }

    // In the sheet data a prefixed name, of the element or of an attribute,
    // and a namespace declared there are left to the reader, which knows
    // what a prefix stands for (it finds "m:t" by its local name "t").
    // "xml:", whose meaning is fixed ("xml:space" on a text), stays plain.
    QByteArrayView plainName(const Tag &tag) const
    {
        const QByteArrayView view = nameView(tag);
        if (std::memchr(view.data(), ':', size_t(view.size())))
            throw NotPlain{};
        if (tag.unplainAttribute)
            throw NotPlain{};
        return view;
    }
    // "xml:space", "xml:lang": one colon, after the reserved prefix.
    static bool isXmlAttribute(QByteArrayView name)
    {
        return name.startsWith("xml:") && name.size() > 4 && !name.sliced(4).contains(':');
    }
    static QByteArrayView localPart(QByteArrayView qualified)
    {
        // Names are short: looked at here rather than through the general search.
        for (qsizetype i = qualified.size(); i-- > 0;) {
            if (qualified[i] == ':')
                return qualified.sliced(i + 1);
        }
        return qualified;
    }

    void start()
    {
        started_ = true;
        if (ensure(3) && std::memcmp(buffer_.constData() + pos_, "\xEF\xBB\xBF", 3) == 0)
            pos_ += 3;
        const qsizetype first = pos_;
        skipBlanks();
        if (ensure(5) && std::memcmp(buffer_.constData() + pos_, "<?xml", 5) == 0) {
            // A declaration stands first or not at all: after blanks it is
            // no XML, which the reader says.
            if (pos_ != first)
                throw NotPlain{};
            // The declaration: UTF-8 only.
            qsizetype end = pos_;
            for (;; ++end) {
                if (!ensure(end - pos_ + 2))
                    throw NotPlain{};
                if (at(end) == '?' && at(end + 1) == '>')
                    break;
            }
            QByteArray declaration = buffer_.mid(pos_, end - pos_).toLower();
            const qsizetype encoding = declaration.indexOf("encoding");
            if (encoding >= 0 && !declaration.mid(encoding).contains("utf-8"))
                throw NotPlain{};
            pos_ = end + 2;
        }
    }

    void skipBlanks()
    {
        while (ensure(1) && (at(pos_) == ' ' || at(pos_) == '\n' || at(pos_) == '\r' || at(pos_) == '\t'))
            ++pos_;
    }

    // Passes over the text before the next tag, which the sheet's structure
    // does not use; false at the end of the part.
    bool skipText(Outside where)
    {
        for (;;) {
            if (!ensure(1))
                return false;
            const char c = at(pos_);
            if (c == '<')
                return true;
            // Text outside the root, or an entity in text that is passed
            // over, is left to the reader to judge.
            if (c == '&' || (where == Outside::Prolog && c != ' ' && c != '\n' && c != '\r' && c != '\t'))
                throw NotPlain{};
            // A control character, or any byte beyond ASCII (rare in the
            // structure's text, so not checked here), is the reader's to judge.
            if ((quint8(c) < 0x20 && c != ' ' && c != '\n' && c != '\r' && c != '\t') || quint8(c) >= 0x80)
                throw NotPlain{};
            // "]]>" in text, as above.
            if (c == '>' && pos_ - tokenStart_ >= 2 && at(pos_ - 1) == ']' && at(pos_ - 2) == ']')
                throw NotPlain{};
            ++pos_;
        }
    }

    // Whether text beyond ASCII is UTF-8 of characters XML allows (not
    // U+FFFE or U+FFFF, which the reader refuses).
    static bool validXmlText(QByteArrayView bytes)
    {
        return validUtf8(bytes) && !bytes.contains("\xEF\xBF\xBE") && !bytes.contains("\xEF\xBF\xBF");
    }

    // What may begin a name (1) and what may continue it (2 as well).
    static constexpr std::array<quint8, 256> kNameBytes = [] {
        std::array<quint8, 256> table{};
        for (int c = 0; c < 256; ++c) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':')
                table[size_t(c)] = 3;
            else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                table[size_t(c)] = 2;
        }
        return table;
    }();
    static bool nameByte(char c, bool first) { return kNameBytes[quint8(c)] & (first ? 1 : 2); }

    // A start or end tag at pos_ ('<'), read whole between '<' and the first
    // '>'; comments, CDATA, declarations, instructions and a '>' inside an
    // attribute value are not plain.
    Tag readTag()
    {
        qsizetype close = -1;
        for (;;) {
            const void *found = std::memchr(buffer_.constData() + pos_, '>', size_t(buffer_.size() - pos_));
            if (found) {
                close = static_cast<const char *>(found) - buffer_.constData();
                break;
            }
            if (!ensure(buffer_.size() - pos_ + 1))
                throw NotPlain{};
        }
        Tag tag;
        readTagBetween(pos_, close, tag);
        pos_ = close + 1;
        return tag;
    }

    // The tag in [from, close], close its '>'.
    void readTagBetween(qsizetype from, qsizetype close, Tag &tag) const
    {
        const char *p = buffer_.constData();
        qsizetype i = from + 1;
        if (p[i] == '!' || p[i] == '?')
            throw NotPlain{};
        if (p[i] == '/') {
            tag.end = true;
            ++i;
        }
        tag.name = i;
        while (i < close && nameByte(p[i], i == tag.name))
            ++i;
        tag.nameEnd = i;
        if (tag.nameEnd == tag.name)
            throw NotPlain{};
        for (;;) {
            while (i < close && (p[i] == ' ' || p[i] == '\n' || p[i] == '\t' || p[i] == '\r'))
                ++i;
            if (i == close)
                return;
            if (p[i] == '/' && !tag.end && i + 1 == close) {
                tag.selfClosing = true;
                return;
            }
            if (tag.end || tag.attributeCount == int(std::size(tag.attributes)))
                throw NotPlain{};
            Attribute &attribute = tag.attributes[tag.attributeCount++];
            attribute.name = i;
            bool colon = false;
            while (i < close && nameByte(p[i], i == attribute.name)) {
                colon = colon || p[i] == ':';
                ++i;
            }
            attribute.nameEnd = i;
            if (attribute.nameEnd == attribute.name)
                throw NotPlain{};
            if (colon || (p[attribute.name] == 'x' && QByteArrayView(p + attribute.name, i - attribute.name).startsWith("xmlns")))
                tag.unplainAttribute = tag.unplainAttribute || !isXmlAttribute(QByteArrayView(p + attribute.name, i - attribute.name));
            // An attribute given twice is no XML: the reader refuses it.
            const qsizetype length = attribute.nameEnd - attribute.name;
            for (int k = 0; k + 1 < tag.attributeCount; ++k) {
                const Attribute &other = tag.attributes[k];
                if (other.nameEnd - other.name == length && std::memcmp(p + other.name, p + attribute.name, size_t(length)) == 0)
                    throw NotPlain{};
            }
            while (i < close && (p[i] == ' ' || p[i] == '\n' || p[i] == '\t' || p[i] == '\r'))
                ++i;
            if (i == close || p[i] != '=')
                throw NotPlain{};
            ++i;
            while (i < close && (p[i] == ' ' || p[i] == '\n' || p[i] == '\t' || p[i] == '\r'))
                ++i;
            if (i == close || (p[i] != '"' && p[i] != '\''))
                throw NotPlain{};
            const char quote = p[i++];
            attribute.value = i;
            bool high = false; // a byte beyond ASCII: the value is checked as UTF-8
            while (i < close && p[i] != quote) {
                if (p[i] == '<' || p[i] == '&' || quint8(p[i]) < 0x20)
                    throw NotPlain{};
                high = high || quint8(p[i]) >= 0x80;
                ++i;
            }
            if (i == close)
                throw NotPlain{}; // a '>' inside the value
            attribute.valueEnd = i++;
            if (high && !validXmlText(QByteArrayView(p + attribute.value, attribute.valueEnd - attribute.value)))
                throw NotPlain{};
        }
    }

    // The value of a short ASCII attribute (a reference, a type, a style),
    // in the caller's buffer; empty when absent.
    QStringView asciiAttribute(const Tag &tag, const char *wanted, char16_t (&out)[32]) const
    {
        const qsizetype length = qsizetype(std::strlen(wanted));
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            if (a.nameEnd - a.name != length || std::memcmp(buffer_.constData() + a.name, wanted, size_t(length)) != 0)
                continue;
            const qsizetype size = a.valueEnd - a.value;
            if (size > qsizetype(std::size(out)))
                throw NotPlain{};
            for (qsizetype k = 0; k < size; ++k) {
                const char c = buffer_.constData()[a.value + k];
                if (quint8(c) >= 0x80)
                    throw NotPlain{};
                out[k] = char16_t(c);
            }
            return QStringView(out, size);
        }
        return {};
    }

    // The value of the attribute with this name, as text; empty when absent.
    QString attributeValue(const Tag &tag, const char *wanted) const
    {
        const qsizetype length = qsizetype(std::strlen(wanted));
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            if (a.nameEnd - a.name == length && std::memcmp(buffer_.constData() + a.name, wanted, size_t(length)) == 0) {
                // (Checked as the tag was read.)
                return QString::fromUtf8(QByteArrayView(buffer_.constData() + a.value, a.valueEnd - a.value));
            }
        }
        return {};
    }

    // Appends the text up to the next tag to out, entities and line ends as
    // the XML rules read them.
    void readText(QString *out)
    {
        const qsizetype begin = pos_;
        // The next tag, found many bytes at a time.
        for (;;) {
            const void *tag = std::memchr(buffer_.constData() + pos_, '<', size_t(buffer_.size() - pos_));
            if (tag) {
                pos_ = static_cast<const char *>(tag) - buffer_.constData();
                break;
            }
            pos_ = buffer_.size();
            if (!ensure(1))
                throw NotPlain{};
        }
        const QByteArrayView bytes(buffer_.constData() + begin, pos_ - begin);
        bool plain = true, ascii = true, bracket = false;
        for (const char c : bytes) {
            const quint8 u = quint8(c);
            if (u < 0x20 && c != '\n' && c != '\t')
                throw NotPlain{}; // a CR (whose line end the reader joins) or a control character
            plain = plain && c != '&';
            ascii = ascii && u < 0x80;
            bracket = bracket || c == ']';
        }
        if (!ascii && !validXmlText(bytes))
            throw NotPlain{};
        // "]]>" may not stand in text: the reader refuses it.
        if (bracket && bytes.contains("]]>"))
            throw NotPlain{};
        // (No text adds nothing: an empty element stays a null text, as the reader gives it.)
        if (!out || bytes.isEmpty())
            return;
        if (presenceOnly_ && plain) {
            // Checked as fully as when read; only whether there is any text
            // is kept. (Entities are decoded below, which checks them.)
            if (!bytes.isEmpty() && out->isEmpty())
                *out = QStringLiteral("x");
            return;
        }
        if (plain) {
            // Mostly the element's whole text, made at once.
            if (out->isEmpty())
                *out = QString::fromUtf8(bytes);
            else
                out->append(QString::fromUtf8(bytes));
            return;
        }
        QByteArray decoded;
        decoded.reserve(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '&') {
                const qsizetype semicolon = bytes.sliced(i).indexOf(';');
                if (semicolon < 2 || semicolon > 10)
                    throw NotPlain{};
                decoded.append(entity(bytes.sliced(i + 1, semicolon - 1)));
                i += semicolon;
            } else {
                decoded.append(c);
            }
        }
        out->append(QString::fromUtf8(decoded));
    }

    static QByteArray entity(QByteArrayView name)
    {
        if (name == "amp")
            return "&";
        if (name == "lt")
            return "<";
        if (name == "gt")
            return ">";
        if (name == "quot")
            return "\"";
        if (name == "apos")
            return "'";
        if (!name.startsWith('#'))
            throw NotPlain{};
        // Digits only, as XML has them: a sign, a blank or anything else the
        // number reading would pass over is the reader's to refuse.
        const bool hex = name.startsWith("#x");
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        if (digits.isEmpty()
            || !std::all_of(digits.begin(), digits.end(), [hex](char c) { return hex ? std::isxdigit(uchar(c)) != 0 : (c >= '0' && c <= '9'); }))
            throw NotPlain{};
        bool ok = false;
        const uint code = name.startsWith("#x") ? name.sliced(2).toByteArray().toUInt(&ok, 16) : name.sliced(1).toByteArray().toUInt(&ok, 10);
        const bool legal = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
            || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!ok || !legal)
            throw NotPlain{};
        const char32_t point = char32_t(code);
        return QString::fromUcs4(&point, 1).toUtf8();
    }

    // An open element's name, kept past the buffer's moves without an
    // allocation; a longer name is left to the reader.
    struct OpenName {
        char name[64];
        qsizetype size;
        QByteArrayView view() const { return QByteArrayView(name, size); }
        static OpenName of(QByteArrayView name)
        {
            if (name.size() > qsizetype(sizeof(OpenName::name)))
                throw NotPlain{};
            OpenName open;
            std::memcpy(open.name, name.data(), size_t(name.size()));
            open.size = name.size();
            return open;
        }
    };

public:
    // What the part names apart from its rows (see SheetRows::mergedAreas).
    std::vector<MergedArea> mergedAreas() const { return {}; }

protected:
    static constexpr qsizetype kBlock = 1 << 16;

    std::unique_ptr<QIODevice> device_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype tokenStart_ = 0;
    bool ended_ = false;
    bool started_ = false;
    bool presenceOnly_ = false; // texts read for whether they are empty only
};

// The scanner while it can, then the XML reader from the part's start, past
// the rows the scanner gave.
template <typename Scanner>
class ScannedRows : public SheetRows {
public:
    ScannedRows(std::unique_ptr<Scanner> scanner, std::function<std::unique_ptr<SheetRows>()> fallback)
        : scanner_(std::move(scanner)), fallback_(std::move(fallback))
    {
    }

    bool next(SheetRow &row) override
    {
        if (scanner_) {
            try {
                if (!scanner_->next(row))
                    return false;
                ++given_;
                return true;
            } catch (const NotPlain &) {
                scanner_.reset();
                reader_ = fallback_();
                SheetRow skipped;
                for (qint64 i = 0; i < given_; ++i) {
                    if (!reader_->next(skipped))
                        return false;
                }
            }
        }
        return reader_->next(row);
    }

    std::vector<MergedArea> mergedAreas() const override
    {
        if (reader_)
            return reader_->mergedAreas();
        return scanner_ ? scanner_->mergedAreas() : std::vector<MergedArea>();
    }

private:
    std::unique_ptr<Scanner> scanner_;
    std::function<std::unique_ptr<SheetRows>()> fallback_;
    std::unique_ptr<SheetRows> reader_;
    qint64 given_ = 0;
};

} // namespace agi::workbook_detail
