/*
 * Holds a row as small cells, one per column, that carry a number themselves or point into one of
 * two shared stores: bytes_ for text and blobs as read, variants_ for values set from outside. The
 * setters fill cells and stores together; value(), stored() and the comparisons go by the cell's
 * kind to find the data again. Cells keep offsets and indexes rather than pointers, so they stay
 * right when a store grows and moves.
 */
#include "row_values.h"


#include <QAnyStringView>
#include <QUtf8StringView>

namespace agi {
namespace {

// Whether the text equals the UTF-8 bytes. The ASCII both mostly consist of
// is compared unit for byte; from the first other character on, decoded.
bool equalToUtf8(QStringView text, const char *utf8, qsizetype length)
{
    const qsizetype size = text.size();
    if (size > length) // no character takes fewer UTF-8 bytes than UTF-16 units
        return false;
    const char16_t *const units = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype i = 0;
    // Reading utf8[i] stays in bounds because size is at most length here.
    for (; i < size && units[i] < 0x80; ++i) {
        if (char(units[i]) != utf8[i])
            return false;
    }
    // The text was ASCII throughout and matched so far; bytes left over mean a longer stored text,
    // as with "ab" against the bytes of "abc".
    if (i == size)
        return length == size;
    // So far one unit matched one byte, so both sides stand at the same character. For "café" the
    // loop stops at i = 3, leaving one unit against two bytes.
    return QAnyStringView::equal(QStringView(units + i, size - i), QUtf8StringView(utf8 + i, length - i));
}

} // namespace

RowValues RowValues::fromValues(std::vector<ColumnValue> &&values)
{
    RowValues row(qsizetype(values.size()));
    row.variants_.reserve(qsizetype(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        // Column i takes entry i of variants_, which holds because the entries are appended in
        // column order to an empty row.
        row.cells_[qsizetype(i)].kind = Kind::Variant;
        row.cells_[qsizetype(i)].integer = qint64(i);
        row.variants_.append(std::move(values[i]));
    }
    return row;
}

RowValues RowValues::fromValues(std::vector<QVariant> &&values)
{
    std::vector<ColumnValue> converted;
    converted.reserve(values.size());
    for (QVariant &value : values)
        converted.push_back(ColumnValue::fromVariant(std::move(value)));
    return fromValues(std::move(converted));
}

// Appends the bytes and notes where they start: "ab" and then "cde" in a new row give offsets 0
// and 2. Setting a column again leaves its earlier bytes in the buffer, unreferenced.
void RowValues::setText(int column, const char *utf8, qsizetype length)
{
    Cell &cell = cells_[column];
    cell = {};
    cell.kind = Kind::Text;
    // Taken before the append, while the size is still the offset of the new bytes.
    cell.integer = qint64(bytes_.size());
    cell.length = qint32(length); // SQLite keeps no longer texts
    bytes_.append(utf8, length);
}

void RowValues::setBlob(int column, const char *bytes, qsizetype length)
{
    setText(column, bytes, length);
    // Blobs share the text's storage; the kind alone keeps them from being decoded or compared as
    // UTF-8.
    cells_[column].kind = Kind::Blob;
}

void RowValues::set(int column, ColumnValue value)
{
    Cell &cell = cells_[column];
    // A column already set this way reuses its entry, so repeated sets do not make variants_ grow.
    if (cell.kind == Kind::Variant) {
        variants_[qsizetype(cell.integer)] = std::move(value);
        return;
    }
    cell = {};
    cell.kind = Kind::Variant;
    cell.integer = qint64(variants_.size());
    variants_.append(std::move(value));
}

// A null set through set() remains a Variant cell, so the kind alone does not tell whether the
// column is null.
bool RowValues::isNullVariant(const Cell &cell) const
{
    return variants_[qsizetype(cell.integer)].isNull();
}

bool RowValues::variantHolds(const Cell &cell, const ColumnValue &value) const
{
    const ColumnValue &stored = variants_[qsizetype(cell.integer)];
    // The type is checked first: an Integer 1 does not match a Float 1.0.
    return stored.type() == value.type() && stored == value;
}

// The bytes handed out point into this row's buffer: they last only until the row goes or another
// text or blob is set. On false, out is left untouched.
bool RowValues::stored(int column, Stored &out) const
{
    const Cell &cell = cells_[column];
    switch (cell.kind) {
    case Kind::Integer:
        out = {Stored::Type::Integer, cell.integer, 0, nullptr, 0};
        return true;
    case Kind::Float:
        out = {Stored::Type::Float, 0, cell.number, nullptr, 0};
        return true;
    case Kind::Text:
    case Kind::Blob:
        out = {cell.kind == Kind::Text ? Stored::Type::Text : Stored::Type::Blob, 0, 0,
               bytes_.data() + cell.integer, cell.length};
        return true;
    case Kind::Null:
    case Kind::Variant:
        break;
    }
    return false;
}

QVariant RowValues::value(int column) const
{
    const Cell &cell = cells_[column];
    switch (cell.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return qlonglong(cell.integer);
    case Kind::Float:
        return cell.number;
    case Kind::Text:
        // Decoded into a new string at each call, so the result outlives the row; the blob below
        // is copied likewise.
        return QString::fromUtf8(bytes_.data() + cell.integer, cell.length);
    case Kind::Blob:
        return QByteArray(bytes_.data() + cell.integer, cell.length);
    case Kind::Variant:
        return variants_[qsizetype(cell.integer)].toVariant();
    }
    return {};
}

bool RowValues::holdsReadText(int column, QStringView text) const
{
    const Cell &cell = cells_[column];
    // A text put in through set() is a Variant cell and gives false here, though compare() can
    // find it Same.
    return cell.kind == Kind::Text && equalToUtf8(text, bytes_.data() + cell.integer, cell.length);
}

RowValues::Match RowValues::compare(int column, const ColumnValue &value) const
{
    using Type = ColumnValue::Type;
    const Cell &cell = cells_[column];
    auto match = [](bool same) { return same ? Match::Same : Match::Different; };
    switch (cell.kind) {
    case Kind::Integer:
        if (value.type() == Type::Integer)
            return match(value.integer() == cell.integer);
        // Only 0 and 1 can match a Boolean: a stored 2 is Different from both true and false, not
        // Unknown.
        if (value.type() == Type::Boolean) // stored as 0 or 1
            return match((value.boolean() ? 1 : 0) == cell.integer);
        break;
    case Kind::Float:
        if (value.type() == Type::Float)
            return match(value.number() == cell.number);
        break;
    case Kind::Text:
        if (value.type() == Type::Text)
            return match(equalToUtf8(value.text(), bytes_.data() + cell.integer, cell.length));
        break;
    case Kind::Variant:
        if (variants_[qsizetype(cell.integer)].type() != value.type())
            break;
        return match(variantHolds(cell, value));
    // Neither kind is decided here: a Null cell gives Unknown even against a null value, so
    // callers have to test isNull() themselves.
    case Kind::Null:
    case Kind::Blob:
        break;
    }
    return Match::Unknown;
}

} // namespace agi
