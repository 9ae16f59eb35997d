// A scanner for the sheet parts of .xlsx workbooks in the plain form that
// spreadsheet programs write. Whatever it does not know for certain it
// leaves to the XML reader, which reads the part again.
#include "plain_xml.h"
#include "xlsx_cells.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <cstring>

namespace agi::workbook_detail {

int columnOfReference(QStringView reference);

namespace {

class Scanner : public PlainXml {
public:
    Scanner(std::unique_ptr<QIODevice> device, const XlsxCellFormats &formats)
        : PlainXml(std::move(device)), formats_(formats)
    {
    }

    bool next(SheetRow &row)
    {
        if (!started_)
            start();
        for (;;) {
            compact();
            if (!skipText(stack_.empty() ? Outside::Prolog : Outside::Ignored)) {
                // The end of the part: every element closed.
                if (!stack_.empty() || !rootSeen_)
                    throw NotPlain{};
                return false;
            }
            Tag tag = readTag();
            if (tag.end) {
                closeElement(tag);
                continue;
            }
            if (inSheetData_ && stack_.size() == sheetDataDepth_) {
                if (plainName(tag) != "row")
                    throw NotPlain{};
                readRow(tag, row);
                return true;
            }
            const QByteArray tagName = name(tag);
            const QByteArrayView local = localPart(tagName);
            // Rows and cells elsewhere, or sheet data under a prefix: left to the reader.
            if (local == "row" || local == "c" || (local == "sheetData" && local.size() != tagName.size()))
                throw NotPlain{};
            // A second root element is no XML: the reader says so.
            if (stack_.empty() && rootSeen_)
                throw NotPlain{};
            rootSeen_ = true;
            const size_t declaredBefore = prefixes_.size();
            checkPrefixes(tag);
            if (local == "mergeCell") {
                // Prefixed, or with a prefixed attribute: the reader's to read by local names.
                if (local.size() != tagName.size() || tag.unplainAttribute)
                    throw NotPlain{};
                char16_t rangeText[32];
                if (const std::optional<MergedArea> area = mergedRowsOf(asciiAttribute(tag, "ref", rangeText)))
                    merged_.push_back(*area);
            }
            if (tag.selfClosing) {
                prefixes_.resize(declaredBefore);
                continue;
            }
            // Nested deeper than any workbook: the reader refuses it.
            if (stack_.size() >= size_t(kMaxXmlDepth))
                throw NotPlain{};
            stack_.push_back(tagName);
            if (tagName == "sheetData" && !inSheetData_) {
                inSheetData_ = true;
                sheetDataDepth_ = stack_.size();
            }
        }
    }


    std::vector<MergedArea> mergedAreas() const { return merged_; }

private:
    void closeElement(const Tag &tag)
    {
        if (stack_.empty() || stack_.back() != name(tag))
            throw NotPlain{};
        if (inSheetData_ && stack_.size() == sheetDataDepth_)
            inSheetData_ = false;
        // The prefixes the element declared go out of scope with it.
        while (!prefixes_.empty() && prefixes_.back().depth == stack_.size())
            prefixes_.pop_back();
        stack_.pop_back();
    }

    // Outside the sheet data every prefix must have been declared, as the
    // reader requires: the tag's own declarations are taken first (they hold
    // for its own names), then its element's and attributes' prefixes looked up.
    void checkPrefixes(const Tag &tag)
    {
        const size_t depth = stack_.size() + 1;
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            const QByteArrayView name(buffer_.constData() + a.name, a.nameEnd - a.name);
            if (name.startsWith("xmlns:")) {
                // A prefix bound to nothing, or the reserved ones, are the reader's to judge.
                const QByteArrayView prefix = name.sliced(6);
                if (a.valueEnd == a.value || prefix.isEmpty() || prefix.contains(':') || prefix.startsWith("xml"))
                    throw NotPlain{};
                prefixes_.push_back({depth, prefix.toByteArray()});
            } else if (name.startsWith("xmlns") && name != "xmlns") {
                throw NotPlain{};
            }
        }
        auto checkName = [this](QByteArrayView qualified, bool attribute) {
            const qsizetype colon = qualified.indexOf(':');
            if (colon < 0)
                return;
            const QByteArrayView prefix = qualified.first(colon);
            if (attribute && prefix == "xmlns")
                return;
            if (prefix.isEmpty() || colon + 1 == qualified.size() || qualified.sliced(colon + 1).contains(':'))
                throw NotPlain{};
            if (prefix == "xml")
                return;
            for (const DeclaredPrefix &declared : prefixes_) {
                if (declared.prefix == prefix)
                    return;
            }
            throw NotPlain{};
        };
        checkName(nameView(tag), false);
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            checkName(QByteArrayView(buffer_.constData() + a.name, a.nameEnd - a.name), true);
        }
    }

    // Reads an element's content to its end tag: its text (at any depth,
    // except inside elements named skip; with textOf, only inside elements
    // of that name) into out, when out is given.
    void readElement(QByteArrayView element, QString *out, const char *skip = nullptr, const char *textOf = nullptr)
    {
        // The element's name, kept past the buffer's moves.
        char outerName[32];
        const qsizetype outerSize = std::min<qsizetype>(element.size(), qsizetype(sizeof outerName));
        if (element.size() > outerSize)
            throw NotPlain{};
        std::memcpy(outerName, element.data(), size_t(outerSize));
        const QByteArrayView outer(outerName, outerSize);
        QVarLengthArray<OpenName, 8> nested; // the elements open inside it
        int skipping = 0; // how deep inside a skipped element
        int inside = 0;   // elements named textOf open
        for (;;) {
            compact();
            readText(skipping > 0 || (textOf && inside == 0) ? nullptr : out);
            const Tag tag = readTag();
            const QByteArrayView tagName = plainName(tag);
            if (tag.end) {
                if (nested.empty()) {
                    if (tagName != outer)
                        throw NotPlain{};
                    return;
                }
                if (nested.back().view() != tagName)
                    throw NotPlain{};
                nested.pop_back();
                if (skipping > 0)
                    --skipping;
                if (textOf && tagName == textOf)
                    --inside;
                continue;
            }
            if (tag.selfClosing)
                continue;
            nested.push_back(OpenName::of(tagName));
            if (skipping > 0 || (skip && tagName == skip))
                ++skipping;
            if (textOf && tagName == textOf)
                ++inside;
        }
    }

    void readRow(const Tag &tag, SheetRow &row)
    {
        const QString r = attributeValue(tag, "r");
        row.number = r.isEmpty() ? lastRow_ + 1 : r.toLongLong();
        if (row.number <= lastRow_ || row.number > kMostSheetRows)
            throw Error(ErrorKind::File, QStringLiteral("rij %1 van het werkblad is ongeldig").arg(r));
        lastRow_ = row.number;
        row.repeat = 1;
        row.cells.clear();
        row.errors.clear();
        row.shown.clear();
        row.asNumber.clear();
        if (tag.selfClosing)
            return;
        int column = -1;
        for (;;) {
            compact();
            readText(nullptr);
            const Tag cell = readTag();
            const QByteArrayView cellName = plainName(cell);
            if (cell.end) {
                if (cellName != "row")
                    throw NotPlain{};
                return;
            }
            if (cellName != "c") {
                // Anything else in a row is passed over, as the reader does.
                if (!cell.selfClosing)
                    readElement(cellName, nullptr);
                continue;
            }
            char16_t referenceText[32], typeText[32], styleText[32];
            const QStringView reference = asciiAttribute(cell, "r", referenceText);
            const int columnAt = reference.isEmpty() ? column + 1 : columnOfReference(reference);
            if (columnAt <= column || columnAt >= kMostSheetColumns)
                throw Error(ErrorKind::File, QStringLiteral("cel %1 van het werkblad is ongeldig").arg(reference));
            column = columnAt;
            const QStringView type = asciiAttribute(cell, "t", typeText);
            const QStringView style = asciiAttribute(cell, "s", styleText);
            const int styleIndex = style.isEmpty() ? 0 : style.toInt();
            if (cell.selfClosing)
                continue;
            // A pass that only counts needs a cell's text only to know
            // whether it is empty, except a shared string's number.
            presenceOnly_ = formats_.countOnly && type != u"s";
            QString value, inlineText;
            bool hasValue = false, hasFormula = false;
            for (;;) {
                compact();
                readText(nullptr);
                const Tag inner = readTag();
                const QByteArrayView innerName = plainName(inner);
                if (inner.end) {
                    if (innerName != "c")
                        throw NotPlain{};
                    break;
                }
                hasFormula = hasFormula || innerName == "f";
                if (inner.selfClosing) {
                    if (innerName == "v" || innerName == "is")
                        hasValue = true; // an empty value, as the reader takes it
                    if (innerName == "v")
                        value.clear();
                    else if (innerName == "is")
                        inlineText.clear();
                    continue;
                }
                if (innerName == "v") {
                    value.clear();
                    readElement(innerName, &value);
                    hasValue = true;
                } else if (innerName == "is") {
                    inlineText.clear();
                    readElement(innerName, &inlineText, "rPh", "t");
                    hasValue = true;
                } else {
                    readElement(innerName, nullptr);
                }
            }
            presenceOnly_ = false;
            storeXlsxCell(row, column, reference, type, styleIndex, std::move(value), inlineText, hasValue, hasFormula, formats_);
        }
    }

    XlsxCellFormats formats_;
    std::vector<MergedArea> merged_;
    bool rootSeen_ = false;
    bool inSheetData_ = false;
    size_t sheetDataDepth_ = 0;
    std::vector<QByteArray> stack_;
    struct DeclaredPrefix {
        size_t depth; // the depth of the element that declared it
        QByteArray prefix;
    };
    std::vector<DeclaredPrefix> prefixes_;
    qint64 lastRow_ = 0;
};

} // namespace

std::unique_ptr<SheetRows> scannedSheetRows(std::unique_ptr<QIODevice> device, const XlsxCellFormats &formats,
                                            std::function<std::unique_ptr<SheetRows>()> fallback)
{
    return std::make_unique<ScannedRows<Scanner>>(std::make_unique<Scanner>(std::move(device), formats), std::move(fallback));
}

} // namespace agi::workbook_detail
