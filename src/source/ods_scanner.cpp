// A scanner for the content part of .ods spreadsheets in the plain form that
// spreadsheet programs write. It reads the elements the XML reader's rows
// read, by the same rules (elements and attributes taken by their local
// names), and leaves every part it does not know for certain to the XML
// reader: prefixes other than the usual ones for the elements it looks at,
// namespace declarations below the root, entities in attribute values.
#include "ods_cells.h"
#include "plain_xml.h"

#include <QStringList>

#include <algorithm>
#include <string_view>
#include <vector>

namespace agi::workbook_detail {
namespace {

// The names the rows are read by, with the prefix each must have.
struct KnownName {
    std::string_view local;
    std::string_view qualified;
};
constexpr KnownName kKnown[] = {
    {"table", "table:table"},
    {"table-row", "table:table-row"},
    {"table-cell", "table:table-cell"},
    {"covered-table-cell", "table:covered-table-cell"},
    {"table-header-rows", "table:table-header-rows"},
    {"table-rows", "table:table-rows"},
    {"table-row-group", "table:table-row-group"},
    {"p", "text:p"},
    {"s", "text:s"},
    {"tab", "text:tab"},
    {"line-break", "text:line-break"},
    {"note", "text:note"},
    {"annotation", "office:annotation"},
};

// The namespaces those prefixes must stand for, declared on the root.
constexpr KnownName kNamespaces[] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
};

class OdsScanner : public PlainXml {
public:
    explicit OdsScanner(std::unique_ptr<QIODevice> content, bool countOnly = false)
        : PlainXml(std::move(content)), countOnly_(countOnly)
    {
    }

    // Stands inside the sheet with this index; false when there is none.
    bool enterSheet(int index)
    {
        int seen = 0;
        for (;;) {
            Tag tag;
            if (!nextTag(tag))
                return false;
            if (tag.end) {
                close(tag);
                continue;
            }
            if (local(tag) != "table") {
                open(tag);
                continue;
            }
            if (seen++ == index) {
                // An empty sheet written as one tag is left to the reader.
                open(tag);
                return !tag.selfClosing;
            }
            skip(tag);
        }
    }

    // The names of every sheet and whether its style hides it, each table
    // passed over whole; with firstVisible, only up to the first sheet
    // shown, whose index it gives (-1 when there is none).
    int sheetNames(QStringList &names, std::vector<bool> &hidden, bool firstVisible = false)
    {
        QStringList hiddenStyles;
        QString style;           // the style element open, if any
        bool tableStyle = false; // and that it is a table's style
        for (;;) {
            Tag tag;
            if (!nextTag(tag))
                return -1;
            if (tag.end) {
                close(tag);
                continue;
            }
            const QByteArrayView name = local(tag);
            if (name == "style") {
                style = attribute(tag, "name");
                tableStyle = attribute(tag, "family") == u"table";
            } else if (name == "table-properties" && tableStyle && attribute(tag, "display") == u"false") {
                hiddenStyles.append(style);
            } else if (name == "table") {
                const bool isHidden = hiddenStyles.contains(attribute(tag, "style-name"));
                if (firstVisible && !isHidden)
                    return int(names.size());
                names.append(attribute(tag, "name"));
                hidden.push_back(isHidden);
                skip(tag);
                continue;
            }
            open(tag);
        }
    }

    bool next(SheetRow &row)
    {
        while (!sheetEnded_) {
            Tag tag;
            if (!nextTag(tag))
                throw NotPlain{}; // the part ends inside the sheet: the reader says how
            const QByteArrayView name = local(tag);
            if (tag.end) {
                close(tag);
                if (name == "table")
                    sheetEnded_ = true;
                continue;
            }
            // Header rows and row groups only wrap rows.
            if (name == "table-header-rows" || name == "table-rows" || name == "table-row-group") {
                open(tag);
                continue;
            }
            if (name != "table-row") {
                skip(tag);
                continue;
            }
            row.number = nextRow_;
            row.repeat = std::min(repeatOf(tag, "number-rows-repeated"), kMostSheetRows);
            row.cells.clear();
            row.shown.clear();
            row.asNumber.clear();
            row.spans.clear();
            row.errors.clear();
            if (!tag.selfClosing)
                readRow(row);
            nextRow_ += row.repeat;
            if (row.number > kMostSheetRows) {
                sheetEnded_ = true;
                return false;
            }
            row.repeat = std::min(row.repeat, kMostSheetRows - row.number + 1);
            return true;
        }
        return false;
    }

private:
    // The next start or end tag, its text before it checked and passed over;
    // false at the end of the part.
    bool nextTag(Tag &tag)
    {
        if (!started_)
            start();
        compact();
        if (stack_.empty()) {
            if (!skipText(Outside::Prolog)) {
                if (!rootSeen_)
                    throw NotPlain{};
                return false;
            }
        } else {
            // Checked as the reader checks it, though nothing reads it.
            readText(nullptr);
        }
        tag = readTag();
        if (!tag.end)
            checkStart(tag);
        return true;
    }

    void checkStart(const Tag &tag)
    {
        if (stack_.empty()) {
            // One root, which declares the namespaces the prefixes stand for.
            if (rootSeen_)
                throw NotPlain{};
            rootSeen_ = true;
            for (const KnownName &space : kNamespaces) {
                if (declared(tag, space.local) != space.qualified)
                    throw NotPlain{};
            }
            return;
        }
        // A namespace declared below the root could give a prefix another meaning.
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            if (a.nameEnd - a.name >= 5 && std::memcmp(buffer_.constData() + a.name, "xmlns", 5) == 0)
                throw NotPlain{};
        }
        const QByteArrayView qualified = nameView(tag);
        // The elements of almost every tag, in their own names, pass at once.
        const std::string_view name = view(qualified);
        if (name == "table:table-cell" || name == "text:p" || name == "table:table-row")
            return;
        const std::string_view localName = view(localPart(qualified));
        for (const KnownName &known : kKnown) {
            if (localName == known.local && view(qualified) != known.qualified)
                throw NotPlain{};
        }
    }

    static std::string_view view(QByteArrayView bytes) { return std::string_view(bytes.data(), size_t(bytes.size())); }

    // The value of the attribute with exactly this name; empty when absent.
    std::string_view declared(const Tag &tag, std::string_view qualified) const
    {
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            if (view(QByteArrayView(buffer_.constData() + a.name, a.nameEnd - a.name)) == qualified)
                return std::string_view(buffer_.constData() + a.value, size_t(a.valueEnd - a.value));
        }
        return {};
    }

    QByteArrayView local(const Tag &tag) const { return localPart(nameView(tag)); }

    void push(QByteArrayView name)
    {
        // Nested deeper than any workbook: the reader refuses it.
        if (stack_.size() >= size_t(kMaxXmlDepth))
            throw NotPlain{};
        stack_.push_back(OpenName::of(name));
    }

    void open(const Tag &tag)
    {
        if (!tag.selfClosing)
            push(nameView(tag));
    }

    void close(const Tag &tag)
    {
        if (stack_.empty() || stack_.back().view() != nameView(tag))
            throw NotPlain{};
        stack_.pop_back();
    }

    // Passes over the element of this start tag with all inside it.
    void skip(const Tag &tag)
    {
        if (tag.selfClosing)
            return;
        const size_t depth = stack_.size();
        open(tag);
        while (stack_.size() > depth) {
            Tag inner;
            if (!nextTag(inner))
                throw NotPlain{};
            if (inner.end)
                close(inner);
            else
                open(inner);
        }
    }

    // The first attribute with this local name (whatever its prefix), as
    // text; empty when absent.
    QString attribute(const Tag &tag, std::string_view wanted) const { return textOf(find(tag, wanted)); }

    const Attribute *find(const Tag &tag, std::string_view wanted) const
    {
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            if (view(localPart(QByteArrayView(buffer_.constData() + a.name, a.nameEnd - a.name))) == wanted)
                return &a;
        }
        return nullptr;
    }

    qint64 repeatOf(const Tag &tag, std::string_view wanted) const { return repeatOf(find(tag, wanted)); }

    qint64 repeatOf(const Attribute *found) const
    {
        if (!found)
            return 1;
        bool ok = false;
        const qint64 n = valueOf(*found).toLongLong(&ok);
        return ok && n > 0 ? n : 1;
    }

    QByteArrayView valueOf(const Attribute &a) const { return QByteArrayView(buffer_.constData() + a.value, a.valueEnd - a.value); }

    QString textOf(const Attribute *found) const
    {
        // (Checked as the tag was read.)
        return found ? QString::fromUtf8(valueOf(*found)) : QString();
    }

    // The attributes a cell is read by, each the first of its local name,
    // found in one pass over the tag.
    struct CellAttributes {
        const Attribute *repeat = nullptr, *type = nullptr, *value = nullptr, *date = nullptr, *time = nullptr,
                        *boolean = nullptr, *rowsSpanned = nullptr;
        bool error = false; // any value-type attribute says "error"
    };

    CellAttributes cellAttributes(const Tag &tag) const
    {
        CellAttributes found;
        auto first = [](const Attribute *&slot, const Attribute &a) {
            if (!slot)
                slot = &a;
        };
        for (int i = 0; i < tag.attributeCount; ++i) {
            const Attribute &a = tag.attributes[i];
            const std::string_view name = view(localPart(QByteArrayView(buffer_.constData() + a.name, a.nameEnd - a.name)));
            if (name == "value-type") {
                first(found.type, a);
                found.error = found.error || valueOf(a) == "error";
            } else if (name == "value") {
                first(found.value, a);
            } else if (name == "date-value") {
                first(found.date, a);
            } else if (name == "time-value") {
                first(found.time, a);
            } else if (name == "boolean-value") {
                first(found.boolean, a);
            } else if (name == "number-columns-repeated") {
                first(found.repeat, a);
            } else if (name == "number-rows-spanned") {
                first(found.rowsSpanned, a);
            }
        }
        return found;
    }

    // The cell's typed value, its attributes made texts only as far as its type needs.
    QString typedValue(const CellAttributes &cell) const
    {
        const QByteArrayView type = cell.type ? valueOf(*cell.type) : QByteArrayView();
        if (type == "float")
            return odsTypedValue(u"float", textOf(cell.value), {}, {}, {});
        if (type == "currency")
            return odsTypedValue(u"currency", textOf(cell.value), {}, {}, {});
        if (type == "percentage")
            return odsTypedValue(u"percentage", textOf(cell.value), {}, {}, {});
        if (type == "date")
            return odsTypedValue(u"date", {}, textOf(cell.date), {}, {});
        if (type == "time")
            return odsTypedValue(u"time", {}, {}, textOf(cell.time), {});
        if (type == "boolean")
            return odsTypedValue(u"boolean", {}, {}, {}, textOf(cell.boolean));
        return {}; // a text cell, or a type without a value of its own
    }

    // Whether the typed value of a cell would be a text of its own, for a
    // pass that only counts: numbers and Booleans always are, dates and
    // times when their value is given.
    bool typedValueGiven(const CellAttributes &cell) const
    {
        const QByteArrayView type = cell.type ? valueOf(*cell.type) : QByteArrayView();
        if (type == "float" || type == "currency" || type == "percentage" || type == "boolean")
            return true;
        if (type == "date")
            return cell.date && !valueOf(*cell.date).isEmpty();
        if (type == "time")
            return cell.time && !valueOf(*cell.time).isEmpty();
        return false;
    }

    void readRow(SheetRow &row)
    {
        const size_t depth = stack_.size();
        push("table:table-row");
        qint64 column = 0;
        for (;;) {
            Tag tag;
            if (!nextTag(tag))
                throw NotPlain{};
            const QByteArrayView name = local(tag);
            if (tag.end) {
                close(tag);
                if (stack_.size() == depth)
                    return;
                continue;
            }
            if (name != "table-cell" && name != "covered-table-cell") {
                skip(tag);
                continue;
            }
            const bool covered = name == "covered-table-cell";
            const CellAttributes cell = cellAttributes(tag);
            const qint64 repeat = repeatOf(cell.repeat);
            // A pass that only counts needs to know only whether a cell is empty.
            // (Every attribute's text was checked as the tag was read.)
            QString value = countOnly_ ? (typedValueGiven(cell) ? QStringLiteral("x") : QString()) : typedValue(cell);
            QString text;
            if (!tag.selfClosing) {
                open(tag);
                presenceOnly_ = countOnly_;
                readCellText(text);
                presenceOnly_ = false;
            }
            storeOdsCell(row, column, nextRow_, repeat, covered, cell.error, std::move(value), text, repeatOf(cell.rowsSpanned));
        }
    }

    // The text of the cell whose start tag was just read, up to its end tag:
    // its paragraphs one per line, with the spaces, tabs and line breaks they mark.
    void readCellText(QString &text)
    {
        const size_t cellDepth = stack_.size();
        int paragraphs = 0;
        for (;;) {
            // Text directly in the cell is not the cell's.
            compact();
            readText(stack_.size() > cellDepth ? &text : nullptr);
            Tag tag = readTag();
            if (tag.end) {
                close(tag);
                if (stack_.size() < cellDepth)
                    return;
                continue;
            }
            checkStart(tag);
            const QByteArrayView name = local(tag);
            const bool inCell = stack_.size() == cellDepth;
            if (inCell && name == "p") {
                if (paragraphs++ > 0)
                    text += u'\n';
                open(tag);
            } else if (name == "s") {
                text += QString(qsizetype(std::clamp<qint64>(repeatOf(tag, "c"), 1, 1000)), u' ');
                open(tag);
            } else if (name == "tab") {
                text += u'\t';
                open(tag);
            } else if (name == "line-break") {
                text += u'\n';
                open(tag);
            } else if (inCell || name == "annotation" || name == "note") {
                skip(tag); // comments and the like are not the cell's text
            } else {
                open(tag); // spans, links: their text is the cell's
            }
        }
    }

    std::vector<OpenName> stack_;
    bool countOnly_ = false;
    bool rootSeen_ = false;
    bool sheetEnded_ = false;
    qint64 nextRow_ = 1;
};

} // namespace

std::unique_ptr<SheetRows> scannedOdsRows(std::unique_ptr<QIODevice> content, int index, bool countOnly,
                                          std::function<std::unique_ptr<SheetRows>()> fallback)
{
    auto scanner = std::make_unique<OdsScanner>(std::move(content), countOnly);
    bool entered = false;
    try {
        entered = scanner->enterSheet(index);
    } catch (const NotPlain &) {
        return fallback();
    }
    if (!entered)
        return fallback(); // the reader says the sheet is gone
    return std::make_unique<ScannedRows<OdsScanner>>(std::move(scanner), std::move(fallback));
}

bool scannedOdsSheetNames(std::unique_ptr<QIODevice> content, QStringList &names, std::vector<bool> &hidden)
{
    OdsScanner scanner(std::move(content));
    QStringList found;
    std::vector<bool> hiddenFound;
    try {
        scanner.sheetNames(found, hiddenFound);
    } catch (const NotPlain &) {
        return false;
    }
    names = found;
    hidden = hiddenFound;
    return true;
}

std::optional<int> scannedOdsFirstVisibleSheet(std::unique_ptr<QIODevice> content)
{
    OdsScanner scanner(std::move(content));
    QStringList names;
    std::vector<bool> hidden;
    try {
        return scanner.sheetNames(names, hidden, true);
    } catch (const NotPlain &) {
        return std::nullopt;
    }
}

} // namespace agi::workbook_detail
