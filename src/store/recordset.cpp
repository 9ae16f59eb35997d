#include "recordset.h"

#include "conversion.h"
#include "values/error.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <limits>

namespace agi {
namespace {

QString tableNameOf(const QString &query)
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(query);
    if (!match.hasMatch())
        throw Error(ErrorKind::InvalidUse, QStringLiteral("De query noemt geen tabel: %1").arg(query.simplified()));
    return match.captured(1);
}

} // namespace

Recordset::Recordset(Store &store) : store_(&store) {}

void Recordset::Open(const QString &query, const QString &connectionText, const QVariantList &bound)
{
    connection_ = nullptr;
    table_ = nullptr;
    rows_.clear();
    current_ = -1;
    adding_ = false;
    values_.clear();
    assigned_.clear();

    Connection &connection = store_->connection(connectionText);
    const QString tableName = tableNameOf(query);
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
        values_ = rows_.front();
        assigned_.assign(table_->columns.size(), false);
    }
}

void Recordset::fetch(const QString &query, const QVariantList &bound)
{
    QSqlQuery &statement = connection_->prepared(query);
    for (qsizetype i = 0; i < bound.size(); ++i)
        statement.bindValue(int(i), connection_->bindable(bound[i]));
    if (!statement.exec()) {
        const QString why = connection_->scrubbed(statement.lastError().text());
        statement.finish();
        throw Error(ErrorKind::Database, why);
    }
    const QSqlRecord record = statement.record();
    std::vector<int> toTable(record.count());
    for (int i = 0; i < record.count(); ++i)
        toTable[i] = table_->indexOf(record.fieldName(i));
    const qsizetype width = qsizetype(table_->columns.size());
    while (statement.next()) {
        QVariantList row(width);
        for (int i = 0; i < record.count(); ++i) {
            if (toTable[i] >= 0)
                row[toTable[i]] = statement.value(i);
        }
        rows_.push_back(std::move(row));
    }
    // Let go of the result at once, so no read lock outlives the lookup.
    statement.finish();
}

void Recordset::requireOpen() const
{
    if (!connection_)
        throw Error(ErrorKind::InvalidUse, QStringLiteral("De recordset is niet geopend"));
}

void Recordset::requireCurrentRow() const
{
    requireOpen();
    if (!adding_ && current_ < 0)
        throw Error(ErrorKind::InvalidUse, QStringLiteral("Er is geen huidige rij"));
}

int Recordset::columnIndex(const QString &column) const
{
    const int index = table_->indexOf(column);
    if (index < 0)
        throw Error(ErrorKind::InvalidUse, QStringLiteral("Onbekende kolom: %1").arg(column));
    return index;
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
    values_ = QVariantList(qsizetype(table_->columns.size()));
    assigned_.assign(table_->columns.size(), false);
}

void Recordset::Collect(const QString &column, const QVariant &value)
{
    requireCurrentRow();
    const int index = columnIndex(column);
    values_[index] = convertForColumn(table_->columns[index], value);
    assigned_[index] = true;
}

Field Recordset::Fields(const QString &column) const
{
    requireCurrentRow();
    return Field{values_[columnIndex(column)]};
}

void Recordset::Update()
{
    requireCurrentRow();
    if (adding_)
        insertRow();
    else
        updateRow();
}

void Recordset::insertRow()
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (size_t i = 0; i < assigned_.size(); ++i) {
        if (!assigned_[i])
            continue;
        names.append(connection_->quoted(table_->columns[i].name));
        marks.append(QStringLiteral("?"));
        values.append(connection_->bindable(values_[qsizetype(i)]));
    }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_->name)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_->name, names.join(u','), marks.join(u','));
    QSqlQuery &statement = connection_->prepared(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        statement.bindValue(int(i), values[i]);
    if (!statement.exec())
        throw Error(ErrorKind::Database, connection_->scrubbed(statement.lastError().text()));
    statement.finish();
    adding_ = false;
    rows_.push_back(values_);
    current_ = qsizetype(rows_.size()) - 1;
    assigned_.assign(assigned_.size(), false);
}

void Recordset::updateRow()
{
    QStringList sets;
    QVariantList values;
    for (size_t i = 0; i < assigned_.size(); ++i) {
        if (!assigned_[i])
            continue;
        sets.append(connection_->quoted(table_->columns[i].name) + QStringLiteral("=?"));
        values.append(connection_->bindable(values_[qsizetype(i)]));
    }
    if (sets.isEmpty())
        return;

    // Find the row by its key and, as optimistic locking, by the values the
    // changed columns had when it was read.
    const QVariantList &original = rows_[current_];
    QStringList conditions;
    auto condition = [&](int i) {
        const ColumnInfo &column = table_->columns[i];
        if (original[i].isNull()) {
            conditions.append(connection_->quoted(column.name) + QStringLiteral(" IS NULL"));
        } else {
            conditions.append(connection_->quoted(column.name) + QStringLiteral("=?"));
            values.append(connection_->bindableOriginal(column, original[i]));
        }
    };
    for (int key : table_->keyColumns)
        condition(key);
    for (size_t i = 0; i < assigned_.size(); ++i) {
        const bool isKey = std::find(table_->keyColumns.begin(), table_->keyColumns.end(), int(i)) != table_->keyColumns.end();
        if ((assigned_[i] || table_->keyColumns.empty()) && !isKey)
            condition(int(i));
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(table_->name, sets.join(u','), conditions.join(QStringLiteral(" AND ")));
    QSqlQuery &statement = connection_->prepared(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        statement.bindValue(int(i), values[i]);
    if (!statement.exec())
        throw Error(ErrorKind::Database, connection_->scrubbed(statement.lastError().text()));
    const int affected = statement.numRowsAffected();
    statement.finish();
    if (affected == 0)
        throw Error(ErrorKind::RowNotLocated,
                    QStringLiteral("De rij kan niet worden gevonden om bij te werken: een ander programma heeft haar "
                                   "intussen gewijzigd of verwijderd"));
    rows_[current_] = values_;
    assigned_.assign(assigned_.size(), false);
}

} // namespace agi
