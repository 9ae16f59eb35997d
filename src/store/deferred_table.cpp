/*
 * Answers the lookups of a group of lines from rows read beforehand, and holds the lines' writes
 * until a flush. prefetch() fills read_ by number; insert() and update() append to the held lists
 * and note the numbers they concern in touched_. selectRows() answers from read_ when the number
 * is there and not in touched_; otherwise the held writes go to the table before the read does.
 * markLine() has to come before a line's writes for dropLine() to cut the lists back to that
 * point.
 */
#include "deferred_table.h"

#include <algorithm>

namespace agi {

DeferredTable::DeferredTable(std::shared_ptr<TableBackend> table, const GroupLookup &lookup)
    : table_(std::move(table)), lookup_(lookup)
{
    // A key column the table lacks gives a negative index: prefetch() then reads nothing and the
    // lookups go to the table.
    keyColumn_ = table_->info()->indexOf(lookup_.keyColumn);
}

void DeferredTable::prefetch(std::span<const std::int32_t> numbers)
{
    read_.clear();
    if (keyColumn_ < 0 || numbers.empty() || lookup_.width < 1)
        return;
    std::vector<std::int32_t> distinct(numbers.begin(), numbers.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<RowValues> rows;
    for (size_t at = 0; at < distinct.size(); at += size_t(lookup_.width)) {
        // With a width of 100 and 250 distinct numbers, the last group runs from 200 to 250: it
        // binds 50 numbers and then distinct[249] another 50 times. Repeats in an SQL in-list add
        // no rows.
        const size_t end = std::min(distinct.size(), at + size_t(lookup_.width));
        // The list is filled up with its last number: the same statement for every group.
        bound_.clear();
        for (size_t i = 0; i < size_t(lookup_.width); ++i)
            bound_.emplace_back(distinct[std::min(at + i, end - 1)]);
        rows.clear();
        table_->selectRows(lookup_.many, bound_, rows);
        // The entry is made before the rows are sorted in, so a number without rows is answered as
        // empty, without a query.
        for (size_t i = at; i < end; ++i)
            read_[distinct[i]];
        for (RowValues &row : rows) {
            bool whole = false;
            const qint64 number = row.value(keyColumn_).toLongLong(&whole);
            // The cast can wrap: 4294967297 becomes 1 and would land under number 1, so the full
            // value is compared as well.
            if (const auto found = read_.find(std::int32_t(number)); whole && found != read_.end() && found->first == number)
                found->second.push_back(std::move(row));
        }
    }
}

void DeferredTable::markLine()
{
    lineInserts_ = inserts_.size();
    lineUpdates_ = updates_.size();
}

void DeferredTable::dropLine()
{
    // touched_ keeps the withdrawn line's numbers: their lookups go to the table, which costs a
    // query but gives the right rows.
    inserts_.resize(std::min(inserts_.size(), lineInserts_));
    updates_.resize(std::min(updates_.size(), lineUpdates_));
}

void DeferredTable::flush()
{
    // Whatever happens, nothing stays held: a failure rolls the group back.
    std::vector<HeldInsert> inserts = std::move(inserts_);
    std::vector<HeldUpdate> updates = std::move(updates_);
    inserts_.clear();
    updates_.clear();
    // When a lookup forces a flush halfway through a line, that line's later writes begin at index
    // 0.
    lineInserts_ = lineUpdates_ = 0;
    // Rows read before these writes are stale. They must leave read_ before touched_ is cleared,
    // or selectRows() would answer from them.
    for (const std::int32_t number : touched_)
        read_.erase(number);
    touched_.clear();
    // New rows first, then the changes: a group whose order this changes
    // fails somewhere (a key or unique value taken), and is done again line
    // by line in the file's order.
    if (!inserts.empty())
        table_->insertMany(inserts);
    if (!updates.empty() && table_->updateMany(updates) != qint64(updates.size()))
        throw rowNotFoundForUpdate();
}

void DeferredTable::discard()
{
    inserts_.clear();
    updates_.clear();
    lineInserts_ = lineUpdates_ = 0;
    read_.clear();
    touched_.clear();
}

void DeferredTable::selectRows(const QString &query, std::span<const QVariant> bound, std::vector<RowValues> &rows)
{
    if (bound.size() == 1 && query == lookup_.one) {
        bool whole = false;
        const int number = bound[0].toInt(&whole);
        if (whole && !touched_.contains(number)) {
            if (const auto found = read_.find(number); found != read_.end()) {
                rows.insert(rows.end(), found->second.begin(), found->second.end());
                return;
            }
        }
    }
    // Any other read sees every held write.
    flushHeld();
    table_->selectRows(query, bound, rows);
}

void DeferredTable::selectEach(const QString &query, std::initializer_list<QVariant> bound,
                               const std::function<void(const RowValues &)> &each)
{
    flushHeld();
    table_->selectEach(query, bound, each);
}

void DeferredTable::touch(const ColumnValue &number)
{
    touch(number.toVariant());
}

void DeferredTable::touch(const QVariant &number)
{
    bool whole = false;
    const int value = number.toInt(&whole);
    if (whole)
        touched_.insert(value);
}

void DeferredTable::insert(const std::vector<ColumnValue> &values, const ColumnFlags &assigned)
{
    if (keyColumn_ >= 0 && assigned.value(keyColumn_))
        touch(values[size_t(keyColumn_)]);
    inserts_.push_back(HeldInsert{values, assigned});
}

bool DeferredTable::update(const RowValues &original, const std::vector<ColumnValue> &values, const ColumnFlags &changed)
{
    if (keyColumn_ >= 0) {
        // A row moved from number 5 to 7 makes the rows read for both numbers stale.
        touch(original.value(keyColumn_));
        if (changed.value(keyColumn_))
            touch(values[size_t(keyColumn_)]);
    }
    // Only the changed values are kept: the others are never read.
    HeldUpdate &held = updates_.emplace_back(HeldUpdate{original, {}, changed});
    // Full width, so that a value is still found by its column's index.
    held.values.resize(values.size());
    for (qsizetype i = 0; i < changed.size(); ++i) {
        if (changed[i])
            held.values[size_t(i)] = values[size_t(i)];
    }
    // Taken as found; the flush tells otherwise.
    return true;
}

bool DeferredTable::remove(const RowValues &original, const ColumnFlags &checked)
{
    // A removal is not held: the caller needs its result now, and the earlier writes must reach
    // the table first.
    flushHeld();
    return table_->remove(original, checked);
}

} // namespace agi
