#include "recordset.h"

#include "conversion.h"
#include "value_access.h"
#include "values/error.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace agi {
namespace {

// Flags per column of a row; most tables fit without a heap allocation.
using ColumnFlags = QVarLengthArray<char, 64>;

// Sets n flags, all cleared.
void resetFlags(ColumnFlags &flags, qsizetype n)
{
    flags.resize(n);
    std::fill(flags.begin(), flags.end(), char(0));
}

// A key for a cached SQL text: its kind, the table and a flag per column.
// The table is named by its metadata's address, which stays the same while
// the connection (and so the statement cache) lives.
class SqlKey {
public:
    SqlKey(char kind, const TableInfo *table)
    {
        key_.append(kind);
        key_.append(reinterpret_cast<const char *>(&table), qsizetype(sizeof table));
        key_.append(':');
    }
    void add(const ColumnFlags &flags)
    {
        for (char flag : flags)
            key_.append(flag ? '1' : '0');
    }
    QByteArrayView view() const { return {key_.constData(), key_.size()}; }

private:
    QVarLengthArray<char, 160> key_;
};

// The stored value made the column's type equals the new one. Out of line:
// the values of a run usually compare as they are.
[[gnu::noinline]] bool sameAfterConversion(const ColumnInfo &column, const RowValues &original, int index,
                                           const QVariant &assigned)
{
    try {
        return convertForColumn(column, original.value(index)) == assigned;
    } catch (const Error &) {
        return false;
    }
}

// Whether a column keeps its value: the new value, bound as this database
// stores it, equals the stored one; or, where their types differ, the stored
// one made the column's type equals the new one.
bool sameValue(const ColumnInfo &column, const RowValues &original, int index, const QVariant &assigned, const QVariant &bound)
{
    const bool storedNull = original.isNull(index);
    const bool assignedNull = isNullValue(assigned);
    if (storedNull || assignedNull)
        return storedNull && assignedNull;
    switch (original.compare(index, bound)) {
    case RowValues::Match::Same:
        return true;
    case RowValues::Match::Different:
        return false;
    case RowValues::Match::Unknown:
        break;
    }
    return sameAfterConversion(column, original, index, assigned);
}

} // namespace

Recordset::Recordset(Store &store) : store_(&store) {}

void Recordset::Open(const QString &query, const QString &connectionText, std::initializer_list<QVariant> bound)
{
    connection_ = nullptr;
    table_ = nullptr;
    rows_.clear();
    current_ = -1;
    adding_ = false;
    values_.clear();
    assigned_.clear();

    Connection &connection = store_->connection(connectionText);
    const QString tableName = connection.tableOf(query);
    auto attempt = [&] {
        table_ = &connection.table(tableName);
        connection_ = &connection;
        fetch(query, bound);
    };
    try {
        attempt();
    } catch (const Error &e) {
        connection_ = nullptr;
        if (e.kind() != ErrorKind::Database || connection.ping())
            throw;
        // The connection broke since its last use: open it once more.
        rows_.clear();
        connection.close();
        connection.open();
        attempt();
    }
    if (!rows_.empty()) {
        current_ = 0;
        resetFlags(assigned_, qsizetype(table_->columns.size()));
    }
}

void Recordset::fetch(const QString &query, std::initializer_list<QVariant> bound)
{
    Connection::Statement &prepared = connection_->prepared(query);
    SqlStatement &statement = *prepared.query;
    int position = 0;
    for (const QVariant &value : bound)
        statement.bind(position++, connection_->bindable(value));
    if (!statement.exec()) {
        const QString why = connection_->scrubbed(statement.error());
        statement.finish();
        throw Error(ErrorKind::Database, why);
    }
    if (!prepared.columnsKnown) {
        const QStringList names = statement.columnNames();
        prepared.toTable.resize(size_t(names.size()));
        for (qsizetype i = 0; i < names.size(); ++i)
            prepared.toTable[size_t(i)] = table_->indexOf(names[i]);
        prepared.columnsKnown = true;
    }
    const std::vector<int> &toTable = prepared.toTable;
    const qsizetype width = qsizetype(table_->columns.size());
    while (statement.next()) {
        RowValues row(width);
        statement.readRow(toTable, row);
        rows_.push_back(std::move(row));
    }
    // A lookup that broke off half-way would undercount the rows: it fails.
    const QString failure = statement.error();
    // Let go of the result at once, so no read lock outlives the lookup.
    statement.finish();
    if (!failure.isEmpty()) {
        rows_.clear();
        throw Error(ErrorKind::Database, connection_->scrubbed(failure));
    }
}

void Recordset::failNotOpen()
{
    throw Error(ErrorKind::InvalidUse, QStringLiteral("De recordset is niet geopend"));
}

void Recordset::failNoCurrentRow()
{
    throw Error(ErrorKind::InvalidUse, QStringLiteral("Er is geen huidige rij"));
}

void Recordset::failUnknownColumn(const QString &column)
{
    throw Error(ErrorKind::InvalidUse, QStringLiteral("Onbekende kolom: %1").arg(column));
}

std::int32_t Recordset::RecordCount() const
{
    requireOpen();
    if (rows_.size() > size_t(std::numeric_limits<std::int32_t>::max()))
        throwOverflow();
    return std::int32_t(rows_.size());
}

void Recordset::AddNew()
{
    requireOpen();
    adding_ = true;
    values_.assign(table_->columns.size(), QVariant());
    resetFlags(assigned_, qsizetype(table_->columns.size()));
}

void Recordset::Collect(const QString &column, const QVariant &value)
{
    Collect(column, QVariant(value));
}

void Recordset::Collect(const QString &column, QVariant &&value)
{
    requireCurrentRow();
    const int index = columnIndex(column);
    // The values of an opened row are made when the first is assigned.
    if (values_.empty())
        values_.resize(table_->columns.size());
    convertInPlace(table_->columns[size_t(index)], value);
    // Swapped in: the value replaced leaves with the caller's temporary.
    values_[size_t(index)].swap(value);
    assigned_[index] = 1;
}

Field Recordset::Fields(const QString &column) const
{
    requireCurrentRow();
    const int index = columnIndex(column);
    if (adding_ || assigned_[index])
        return Field{values_[size_t(index)]};
    return Field{rows_[size_t(current_)].value(index)};
}

void Recordset::Update()
{
    requireCurrentRow();
    if (adding_)
        insertRow();
    else
        updateRow();
    // A database file deleted or replaced while open takes every write into
    // the unlinked file: such a row is not reported as stored.
    if (!connection_->fileStillInPlace())
        throw Error(ErrorKind::DatabaseUnreachable,
                    QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was")
                        .arg(connection_->target()));
}

bool Recordset::hasField(const QString &column) const
{
    requireOpen();
    return table_->indexOf(column) >= 0;
}

void Recordset::insertRow()
{
    SqlKey key('I', table_);
    key.add(assigned_);
    SqlStatement &statement = *connection_->preparedFor(key.view(), [&] {
        QStringList names;
        QStringList marks;
        for (qsizetype i = 0; i < assigned_.size(); ++i) {
            if (assigned_[i]) {
                names.append(connection_->quoted(table_->columns[size_t(i)].name));
                marks.append(QStringLiteral("?"));
            }
        }
        return names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_->name)
                               : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(table_->name, names.join(u','), marks.join(u','));
    }).query;
    int position = 0;
    for (qsizetype i = 0; i < assigned_.size(); ++i) {
        if (!assigned_[i])
            continue;
        const QVariant &value = values_[size_t(i)];
        if (connection_->bindsAsItIs(value))
            statement.bind(position++, value);
        else
            statement.bind(position++, connection_->bindable(value));
    }
    const bool stored = statement.exec();
    statement.finish();
    if (!stored)
        throw Error(ErrorKind::Database, connection_->scrubbed(statement.error()));
    adding_ = false;
    rows_.push_back(RowValues::fromValues(std::move(values_)));
    values_.clear();
    current_ = qsizetype(rows_.size()) - 1;
    resetFlags(assigned_, assigned_.size());
}

void Recordset::keepAssigned(RowValues &row)
{
    // The row now holds what was assigned.
    row.setFlagged(std::move(values_), assigned_.constData());
    values_.clear();
    resetFlags(assigned_, assigned_.size());
}

void Recordset::updateRow()
{
    // Only the columns whose value really changes are written: a column given
    // the value it already had is left alone, so that a change another
    // program made to it meanwhile is not overwritten either.
    RowValues &original = rows_[size_t(current_)];
    const qsizetype width = assigned_.size();
    ColumnFlags changed(width, 0);
    QVarLengthArray<QVariant, 16> written; // the changed values as bound, in column order
    for (qsizetype i = 0; i < width; ++i) {
        if (!assigned_[i])
            continue;
        const QVariant &assigned = values_[size_t(i)];
        auto compare = [&](const QVariant &bound) {
            if (!sameValue(table_->columns[size_t(i)], original, int(i), assigned, bound)) {
                changed[i] = 1;
                written.append(bound);
            }
        };
        // Most values are bound as they are: no bound copy is made of those.
        if (connection_->bindsAsItIs(assigned))
            compare(assigned);
        else
            compare(connection_->bindable(assigned));
    }
    if (written.isEmpty()) {
        keepAssigned(original);
        return;
    }

    // Find the row by its key and, as optimistic locking, by the values the
    // changed columns had when it was read.
    const std::vector<int> &keys = table_->keyColumns;
    auto isKey = [&](qsizetype i) { return std::find(keys.begin(), keys.end(), int(i)) != keys.end(); };
    QVarLengthArray<int, 16> conditions(keys.begin(), keys.end());
    for (qsizetype i = 0; i < width; ++i) {
        if ((changed[i] || keys.empty()) && !isKey(i))
            conditions.append(int(i));
    }
    ColumnFlags nulls;
    for (int column : conditions)
        nulls.append(original.isNull(column) ? 1 : 0);

    SqlKey key('U', table_);
    key.add(changed);
    key.add(nulls);
    SqlStatement &statement = *connection_->preparedFor(key.view(), [&] {
        QStringList sets;
        for (qsizetype i = 0; i < width; ++i) {
            if (changed[i])
                sets.append(connection_->quoted(table_->columns[size_t(i)].name) + QStringLiteral("=?"));
        }
        QStringList where;
        for (qsizetype c = 0; c < conditions.size(); ++c)
            where.append(connection_->quoted(table_->columns[size_t(conditions[c])].name)
                         + (nulls[c] ? QStringLiteral(" IS NULL") : QStringLiteral("=?")));
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table_->name, sets.join(u','), where.join(QStringLiteral(" AND ")));
    }).query;
    int position = 0;
    for (const QVariant &value : written)
        statement.bind(position++, value);
    for (qsizetype c = 0; c < conditions.size(); ++c) {
        if (nulls[c])
            continue;
        const int column = conditions[c];
        // A value as the database gave it is bound back as it is, unconverted.
        if (!statement.bindStored(position, original, column))
            statement.bind(position, connection_->bindableOriginal(table_->columns[size_t(column)], original.value(column)));
        ++position;
    }
    const bool done = statement.exec();
    const int affected = statement.rowsAffected();
    statement.finish();
    if (!done)
        throw Error(ErrorKind::Database, connection_->scrubbed(statement.error()));
    if (affected == 0)
        throw Error(ErrorKind::RowNotLocated,
                    QStringLiteral("De rij kan niet worden gevonden om bij te werken: een ander programma heeft haar "
                                   "intussen gewijzigd of verwijderd"));
    keepAssigned(original);
}

} // namespace agi
