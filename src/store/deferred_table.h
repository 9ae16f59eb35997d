#pragma once

#include "table_backend.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace agi {

// How a run's lookup of one number is recognised, and how the numbers of a
// whole group are read at once: the same query with "in (?, ...)" of a
// fixed width, so that one prepared statement serves every group.
struct GroupLookup {
    QString one;        // the lookup of one number: its only bound value is the number
    QString many;       // the lookup of `width` numbers
    QString keyColumn;  // the column the numbers are in
    int width = 100;
};

// A table while a group of lines is written together, so that a database
// across a network costs a few round trips a group, not several a line:
// the lines' lookups are answered from one read of all the group's numbers
// (prefetch()), and their writes are held until the group commits (flush()),
// to be written in as few statements as the database allows.
//
// Each line still sees what the lines before it did: a lookup of a number
// that a held write concerns writes everything held first and reads the
// table. A line's held writes can be withdrawn (the line failed), as a
// savepoint would be rolled back. What the database refuses is only known
// at the flush: the caller then rolls the group back and does it again line
// by line.
class DeferredTable : public TableBackend {
public:
    DeferredTable(std::shared_ptr<TableBackend> table, const GroupLookup &lookup);

    const std::shared_ptr<TableBackend> &table() const { return table_; }

    // Reads the rows of these numbers, for the lines' lookups to come.
    void prefetch(std::span<const std::int32_t> numbers);
    // Where a line's writes begin; withdraws them (the line is rolled back).
    void markLine();
    void dropLine();
    // Writes what is held. Fails with RowNotLocated when an update found
    // its row no more (another program changed or deleted it), or with the
    // database's reason; either way nothing is held any more.
    void flush();
    // Forgets what is held and what was read (the group is rolled back).
    void discard();

    std::shared_ptr<const TableInfo> info() const override { return table_->info(); }
    void selectRows(const QString &query, std::span<const QVariant> bound, std::vector<RowValues> &rows) override;
    void selectEach(const QString &query, std::initializer_list<QVariant> bound,
                    const std::function<void(const RowValues &)> &each) override;
    void insert(const std::vector<ColumnValue> &values, const ColumnFlags &assigned) override;
    bool update(const RowValues &original, const std::vector<ColumnValue> &values, const ColumnFlags &changed) override;
    bool remove(const RowValues &original, const ColumnFlags &checked) override;
    bool holds(const RowValues &original, int column, const ColumnValue &assigned) const override
    {
        return table_->holds(original, column, assigned);
    }

private:
    // Writes what is held, if anything is.
    void flushHeld()
    {
        if (!inserts_.empty() || !updates_.empty())
            flush();
    }
    void touch(const ColumnValue &number);
    void touch(const QVariant &number);

    std::shared_ptr<TableBackend> table_;
    GroupLookup lookup_;
    int keyColumn_ = -1;
    std::unordered_map<std::int32_t, std::vector<RowValues>> read_; // the group's numbers as read
    std::unordered_set<std::int32_t> touched_;                       // numbers a held write concerns
    std::vector<HeldInsert> inserts_;
    std::vector<HeldUpdate> updates_;
    size_t lineInserts_ = 0; // where the line's own writes begin
    size_t lineUpdates_ = 0;
    std::vector<QVariant> bound_;
};

} // namespace agi
