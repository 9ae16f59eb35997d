#pragma once

#include "report_csv.h"
#include "settings/connection_settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace agi {

// What a line (or an undo) did to a row.
enum class ChangeAction { Updated, Created, Deleted };
// "bijgewerkt", "nieuw", "verwijderd".
QString actionText(ChangeAction action);

// One column of one row that a line created, changed or deleted: the audit
// trail of a run, and what an undo plays back.
struct ChangeEntry {
    std::int32_t line = 0;  // as Voortgang counted it
    std::int32_t group = 0; // the row's group number
    ChangeAction action = ChangeAction::Updated;
    QString column;         // the table's column name
    QString oldValue;       // as stored (see storedText); empty for a new row
    QString newValue;       // as stored; empty for a deleted row
    bool oldNull = false;   // the old value was Null (always so for a new row)
    bool newNull = false;   // the new value is Null (always so for a deleted row)

    bool created() const { return action == ChangeAction::Created; }
};

// A value as stored, as the change list writes it so that it reads back
// exactly: texts unchanged, whole numbers in decimal digits, other numbers
// in the shortest plain decimal notation with "." that reads back to the
// same value, Booleans as 1 or 0, date-times in ISO 8601 to the millisecond
// ("2026-12-31T10:15:02.125", as the store reads them), Null as the empty
// text (told apart by the entry's Null flags).
QString storedText(const QVariant &value);
// The entry of one column, its Null flags taken from the values.
ChangeEntry changeEntry(std::int32_t line, std::int32_t group, ChangeAction action, const QString &column,
                        const QVariant &before, const QVariant &after);

// What kind of run a change list is of.
enum class ChangeRunKind { Import, DryImport, Undo, DryUndo };
QString runKindText(ChangeRunKind kind); // "import", "proefimport", "terugdraaien", "proef-terugdraaien"
bool isDryRun(ChangeRunKind kind);

// The run a change list is of: its first row after the header names it, so
// that a list is never played against another database unnoticed.
struct ChangeRun {
    ChangeRunKind kind = ChangeRunKind::Import;
    QDateTime started;       // local time, with its offset from UTC
    QString source;          // the source file, or for an undo the change list
    QString server;          // the installation's server and database
    QString database;
    std::int64_t kept = -1;  // fewer changes than made are listed: how many are (-1: all)
    std::int64_t made = -1;  // and how many there were
};

// A run of this kind starting now, from the source, on the settings' database.
ChangeRun changeRunOf(ChangeRunKind kind, const QString &source, const ConnectionSettings &settings);

class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void add(const ChangeEntry &change) = 0;
};

// The first changes of a run, for the window, and how many there were.
class ChangeCollector : public ChangeSink {
public:
    explicit ChangeCollector(size_t keep = 10000) : keep_(keep) {}
    void add(const ChangeEntry &change) override
    {
        if (changes_.size() < keep_)
            changes_.push_back(change);
        ++count_;
    }
    void clear()
    {
        const ChangeRun run = run_;
        *this = ChangeCollector(keep_);
        run_ = run;
    }
    const std::vector<ChangeEntry> &changes() const { return changes_; }
    std::int64_t count() const { return count_; }
    // The run the changes are of.
    void setRun(const ChangeRun &run) { run_ = run; }
    const ChangeRun &run() const { return run_; }

private:
    size_t keep_;
    std::vector<ChangeEntry> changes_;
    std::int64_t count_ = 0;
    ChangeRun run_;
};

// The change list as CSV, by the run report's conventions (UTF-8 with BOM,
// ";", quoted, CR LF), with the header
// Regel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database.
// The first row names the run (Actie its kind, Tijd, Bron, Server and
// Database filled, Kolom "onvolledig: K van N" when not every change is
// listed); each later row is one change, Null saying which of its values is
// Null ("oud", "nieuw" or "oud en nieuw").
// What the changes of one run add up to, as the closing row of the run
// holds it: their count and a digest of their cells, so that a list changed
// after its run (a spreadsheet program's re-save rounds numbers) is told.
// Over the cells, not the bytes: other line ends or quoting change nothing.
class ChangeDigest {
public:
    ChangeDigest();
    void add(const QStringList &cells);
    std::int64_t count() const { return count_; }
    QString text() const; // "sha256:" and the hexadecimal digest

private:
    std::shared_ptr<QCryptographicHash> hash_;
    std::int64_t count_ = 0;
};

// The cells of a change as the list writes them (and as its reader reads them).
QStringList changeCells(const ChangeEntry &change);
// The row that closes a run's changes: "einde", their count and digest.
QString closingLine(const ChangeDigest &digest);
inline constexpr char kClosingAction[] = "einde";

// Where a run's changes go before the database commits them, so that a run
// that is killed leaves a list of everything it committed (and at most the
// changes of the unit under way, which an undo then finds not made).
class ChangeJournal {
public:
    virtual ~ChangeJournal() = default;
    // The changes written and flushed; fails with a File error.
    virtual void writeAhead(const ChangeEntry *changes, size_t count) = 0;
    // The changes written ahead for these (line, group) units were not
    // committed after all: the list says so, and its reader drops them.
    virtual void withdraw(const std::vector<std::pair<std::int32_t, std::int32_t>> &units) = 0;
};
inline constexpr char kWithdrawnAction[] = "ongedaan";

class CsvChangeFile : public ChangeSink, public ChangeJournal {
public:
    // Creates the file and names the run, or fails with a File error saying
    // why. As a journal it grows under its incomplete name (see CsvFileMode).
    CsvChangeFile(const QString &path, const ChangeRun &run, CsvFileMode mode = CsvFileMode::PutInPlaceAtEnd);
    void add(const ChangeEntry &change) override;
    void writeAhead(const ChangeEntry *changes, size_t count) override;
    void withdraw(const std::vector<std::pair<std::int32_t, std::int32_t>> &units) override;
    // Closes the run's changes with their digest (once), and with finish()
    // puts the file in place.
    void close();
    void finish();
    CsvFile &file() { return file_; }

private:
    CsvFile file_;
    ChangeDigest digest_;
    bool closed_ = false;
};

QString changeListHeader();
QString csvLine(const ChangeEntry &change);
QString csvLine(const ChangeRun &run);
void writeChangesCsv(const QString &path, const ChangeRun &run, const std::vector<ChangeEntry> &changes);

} // namespace agi
