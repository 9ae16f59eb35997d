#include "recordset.h"

#include "conversion.h"
#include "sqlite_datetime.h"
#include "values/error.h"
#include "values/numbers.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace agi {
namespace {

void resetFlags(ColumnFlags &flags, qsizetype n)
{
    // A resize, even to the same size, is a call into the container: a line
    // resets its flags several times, always to the table's width.
    if (flags.size() != n)
        flags.resize(n);
    std::fill(flags.begin(), flags.end(), char(0));
}

[[noreturn]] void failNotOpen()
{
    throw Error(ErrorKind::InvalidUse, QStringLiteral("De recordset is niet geopend"));
}

} // namespace

Recordset::Recordset(Store &store) : store_(&store) {}

void Recordset::Close()
{
    backend_.reset();
    table_.reset();
    rows_.clear();
    current_ = -1;
    adding_ = false;
    insertedUnread_ = false;
    // The values assigned stay where they are until they are assigned
    // again: no flag says they were, and they are never read unflagged.
    std::fill(assigned_.begin(), assigned_.end(), char(0));
    lastWrites_.clear();
}

void Recordset::Open(const QString &query, const QString &connectionText, std::initializer_list<QVariant> bound)
{
    Close();

    // A lookup that fails ends the line's unit; a broken connection is not
    // mended here: what it means for the run's rows is the run's to decide.
    try {
        auto backend = store_->table(connectionText);
        backend->select(query, bound, rows_);
        backend_ = std::move(backend);
    } catch (const Error &e) {
        rows_.clear();
        store_->lineFailed(e);
        throw;
    }
    table_ = backend_->info();
    if (!rows_.empty()) {
        current_ = 0;
        resetFlags(assigned_, qsizetype(table_->columns.size()));
        fitValuesToTable();
    }
}

std::int32_t Recordset::RecordCount() const
{
    if (!backend_)
        failNotOpen();
    const size_t count = rows_.size() + (insertedUnread_ ? 1 : 0);
    if (count > size_t(std::numeric_limits<std::int32_t>::max()))
        throwOverflow();
    return std::int32_t(count);
}

void Recordset::AddNew()
{
    if (!backend_)
        failNotOpen();
    adding_ = true;
    // Only the assigned values of a new row are read: the others are Null.
    fitValuesToTable();
    resetFlags(assigned_, qsizetype(table_->columns.size()));
}

void Recordset::fitValuesToTable()
{
    // Sized once per run: the slots are reused, never reset.
    if (values_.size() != table_->columns.size())
        values_.resize(table_->columns.size());
}

void Recordset::currentRowOffPath() const
{
    if (!backend_ || (!adding_ && current_ < 0))
        failNoCurrentRow();
    if (!insertedUnread_)
        return;
    insertedUnread_ = false;
    RowValues &row = rows_.emplace_back(qsizetype(table_->columns.size()));
    for (qsizetype i = 0; i < row.size(); ++i)
        row.set(int(i), insertedColumns_[i] ? std::move(insertedValues_[size_t(i)]) : ColumnValue());
}

void Recordset::failNoCurrentRow() const
{
    if (!backend_)
        failNotOpen();
    throw Error(ErrorKind::InvalidUse, QStringLiteral("Er is geen huidige rij"));
}

void Recordset::failUnknownColumn(int column) const
{
    throw Error(ErrorKind::InvalidUse, QStringLiteral("Onbekende kolom: %1").arg(column));
}

void Recordset::Collect(int column, QVariant value)
{
    ColumnValue &slot = assignedSlot(column);
    assignValue(table_->columns[size_t(column)], std::move(value), slot);
    assigned_[column] = 1;
}

// A conversion that fails leaves the slot as it was: it is marked only after.
void Recordset::assignNumberTo(int column, double number)
{
    ColumnValue &slot = slotOf(column);
    assignNumber(table_->columns[size_t(column)], number, slot);
    assigned_[column] = 1;
}

void Recordset::assignYesNoTo(int column, bool yes)
{
    ColumnValue &slot = slotOf(column);
    assignYesNo(table_->columns[size_t(column)], yes, slot);
    assigned_[column] = 1;
}

void Recordset::CollectDateTime(int column, const QDateTime &moment)
{
    ColumnValue &slot = assignedSlot(column);
    if (table_->columns[size_t(column)].type != ColumnType::DateTime || !moment.isValid())
        return Collect(column, moment);
    slot = ColumnValue(moment);
    assigned_[column] = 1;
}

void Recordset::CollectText(int column, QString text)
{
    ColumnValue &slot = assignedSlot(column);
    assignText(table_->columns[size_t(column)], std::move(text), slot);
    assigned_[column] = 1;
}

void Recordset::CollectText(int column, QStringView text)
{
    requireCurrentRow();
    requireColumn(column);
    // What assignText() would store unconverted, and what the update would
    // then find unchanged and leave alone.
    const ColumnInfo &info = table_->columns[size_t(column)];
    if (!adding_ && !text.isEmpty() && textFitsAsItIs(info, text.size())
        && rows_[size_t(current_)].holdsReadText(column, text))
        return keepStored(column);
    // A plain number for a number column is converted as its text would be,
    // without making the text.
    if (info.type == ColumnType::Integer || info.type == ColumnType::Float) {
        if (const std::optional<double> plain = plainNumber(text)) {
            CollectNumber(column, *plain);
            return;
        }
    }
    CollectText(column, text.toString());
}

Field Recordset::Fields(int column) const
{
    requireCurrentRow();
    requireColumn(column);
    if (assigned_[column])
        return Field{values_[size_t(column)].toVariant()};
    if (adding_)
        return Field{};
    return Field{rows_[size_t(current_)].value(column)};
}

void Recordset::Update()
{
    requireCurrentRow();
    store_->beforeWrite();
    lastWrites_.clear();
    try {
        if (adding_) {
            backend_->insert(values_, assigned_);
            if (recordWrites_) {
                for (qsizetype i = 0; i < assigned_.size(); ++i) {
                    if (assigned_[i] && !values_[size_t(i)].isNull())
                        lastWrites_.push_back({int(i), QVariant(), values_[size_t(i)].toVariant()});
                }
            }
            adding_ = false;
            // The written values become the new current row's as they are.
            std::swap(values_, insertedValues_);
            fitValuesToTable();
            if (insertedColumns_.size() != assigned_.size())
                insertedColumns_.resize(assigned_.size());
            std::copy(assigned_.begin(), assigned_.end(), insertedColumns_.begin());
            insertedUnread_ = true;
            current_ = qsizetype(rows_.size());
            resetFlags(assigned_, assigned_.size());
        } else {
            updateRow();
        }
    } catch (const Error &e) {
        store_->lineFailed(e);
        throw;
    }
    // Outside a run's unit of work the write committed on its own: a file
    // deleted or replaced while open took it, which is told. In a run, the
    // run commits the line (UnitOfWork::commitLine()).
    store_->afterWrite();
}

void Recordset::Delete(const std::vector<int> &checkedColumns)
{
    requireCurrentRow();
    if (adding_)
        failNoCurrentRow();
    ColumnFlags checked(qsizetype(table_->columns.size()), 0);
    for (int column : checkedColumns) {
        requireColumn(column);
        checked[column] = 1;
    }
    store_->beforeWrite();
    lastWrites_.clear();
    const RowValues &original = rows_[size_t(current_)];
    try {
        if (!backend_->remove(original, checked))
            throw Error(ErrorKind::RowNotLocated,
                        QStringLiteral("De rij kan niet worden gevonden om te verwijderen: een ander programma heeft haar "
                                       "intussen gewijzigd of verwijderd"));
    } catch (const Error &e) {
        store_->lineFailed(e);
        throw;
    }
    if (recordWrites_) {
        const std::vector<int> &keys = table_->keyColumns;
        for (int i = 0; i < int(table_->columns.size()); ++i) {
            if (std::find(keys.begin(), keys.end(), i) == keys.end())
                lastWrites_.push_back({i, asWritten(i, original.value(i)), QVariant()});
        }
    }
    rows_.erase(rows_.begin() + current_);
    current_ = rows_.empty() ? -1 : 0;
    resetFlags(assigned_, assigned_.size());
    store_->afterWrite();
}

QVariant Recordset::asWritten(int column, const QVariant &stored) const
{
    // A date-time as SQLite keeps it is its text ("2020-06-01 11:11:11.456"):
    // told in the form every other date-time of a change list has
    // ("2020-06-01T11:11:11.456"), by its text alone, never through the
    // local clock (a moment in a DST gap would move).
    if (stored.typeId() != QMetaType::QString || table_->columns[size_t(column)].type != ColumnType::DateTime)
        return stored;
    QString text = stored.toString();
    if (!hasDateTimeTextShape(text) || text[10] != u' ')
        return stored;
    text[10] = u'T';
    if (text.size() == 19)
        text += QStringLiteral(".000");
    while (text.size() < 23)
        text += u'0';
    return text;
}

bool Recordset::Holds(int column, const QVariant &value) const
{
    requireCurrentRow();
    requireColumn(column);
    try {
        const ColumnValue converted = ColumnValue::fromVariant(convertForColumn(table_->columns[size_t(column)], value));
        return backend_->holds(rows_[size_t(current_)], column, converted);
    } catch (const Error &) {
        return false;
    }
}

void Recordset::keepAssigned(RowValues &row)
{
    // The row now holds what was assigned; values_ keeps its room.
    for (qsizetype i = 0; i < assigned_.size(); ++i) {
        if (assigned_[i])
            row.set(int(i), std::move(values_[size_t(i)]));
    }
    resetFlags(assigned_, assigned_.size());
}

void Recordset::updateRow()
{
    // Only the columns whose value really changes are written: a column given
    // the value it already had is left alone, so that a change another
    // program made to it meanwhile is not overwritten either.
    RowValues &original = rows_[size_t(current_)];
    ColumnFlags &changed = changed_;
    resetFlags(changed, assigned_.size());
    bool anyChanged = false;
    for (qsizetype i = 0; i < assigned_.size(); ++i) {
        if (assigned_[i] && !backend_->holds(original, int(i), values_[size_t(i)])) {
            changed[i] = 1;
            anyChanged = true;
        }
    }
    if (anyChanged && !backend_->update(original, values_, changed))
        throw rowNotFoundForUpdate();
    if (recordWrites_) {
        for (qsizetype i = 0; i < changed.size(); ++i) {
            if (changed[i])
                lastWrites_.push_back({int(i), asWritten(int(i), original.value(int(i))), values_[size_t(i)].toVariant()});
        }
    }
    keepAssigned(original);
}

} // namespace agi
