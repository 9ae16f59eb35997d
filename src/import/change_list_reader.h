#pragma once

#include "change_list.h"
#include "settings/connection_settings.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace agi {

// One column of a group as a run left it: its value before the run's first
// change of it and after its last.
struct ListedColumn {
    QString column;
    QString oldValue;
    bool oldNull = false;
    QString newValue;
    bool newNull = false;
    qint64 oldLine = 0; // the list's lines (from 1) the two values stand on
    qint64 newLine = 0;
};

// What one run did to one group, its lines taken together: created (and
// perhaps updated after), updated, or deleted.
struct ListedGroup {
    std::int32_t group = 0;
    ChangeAction action = ChangeAction::Updated;
    qsizetype run = 0; // the run, as ChangeListFile::runs() orders them
    std::vector<ListedColumn> columns;
};

// A change list, read and checked whole when opened, so that a damaged
// list stores nothing; then read again one group at a time, so that a list
// of millions of changes needs memory only for where its groups stand.
class ChangeListFile {
public:
    // Fails with a File error when the file cannot be read, and with an
    // InvalidUse error saying where when it is no change list of this tool.
    explicit ChangeListFile(const QString &path);

    // The runs the list holds, newest first.
    const std::vector<ChangeRun> &runs() const { return runs_; }
    // The groups, newest run first, in each run the group changed last first.
    qsizetype groupCount() const { return qsizetype(groups_.size()); }
    // Reads the group again; fails with a File error when the file changed.
    ListedGroup group(qsizetype index);
    // How many changes the list holds.
    std::int64_t changeCount() const { return changes_; }
    // The columns its updated groups name, each once, as first spelled.
    const QStringList &updatedColumns() const { return updatedColumns_; }
    // Why the list's changes are not those its run wrote (their count or
    // digest in the row closing the run differs: the list was changed after
    // the run), or nothing. A list without such rows is not checked.
    const std::optional<QString> &changedAfterRun() const { return changedAfterRun_; }
    // A list its run was still writing when it was killed (its name ends in
    // ".onvolledig"): it holds every change the run committed (and perhaps
    // those of the one unit under way, which an undo finds not made).
    bool incomplete() const { return incomplete_; }
    const QString &path() const { return path_; }

private:
    struct Record {
        qint64 offset = 0;
        qint64 lineNumber = 0; // of the file, from 1
        QStringList cells;
        bool ended = false; // by a line end, not by the end of the file
    };
    // The rows of one source line: consecutive changes of one group.
    struct Block {
        qint64 offset;
        qint64 lineNumber;
        std::int32_t line;
        std::int32_t group;
    };
    struct GroupBlocks {
        qsizetype run;
        std::int32_t group;
        std::vector<qsizetype> blocks; // into blocks_, oldest first
    };

    bool readRecord(Record &record);
    [[noreturn]] void fail(qint64 lineNumber, const QString &why) const;
    void checkChange(const Record &record, std::int32_t &line, std::int32_t &group, ChangeAction &action) const;

    QString path_;
    QFile file_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024); // a piece of a line as read
    qint64 fileLine_ = 0; // lines of the file read
    QStringList updatedColumns_;
    bool incomplete_ = false;
    std::optional<QString> changedAfterRun_;
    std::vector<ChangeRun> runs_;
    std::vector<Block> blocks_;
    std::vector<GroupBlocks> groups_;
    std::int64_t changes_ = 0;
};

// Whether a run's database is the one the settings name (names compared
// without regard to case, as SQL Server does).
bool sameDatabase(const ChangeRun &run, const QString &server, const QString &database);

// Why the list cannot be played back at all (a dry run's list, or one the
// window cut short), or nothing.
QString undoRefusal(const ChangeListFile &list);
// The first run of the list made on another database than the settings
// name, and what to tell the user of it; none when every run is of this one.
std::optional<QString> otherDatabaseNotice(const ChangeListFile &list, const ConnectionSettings &settings);

} // namespace agi
