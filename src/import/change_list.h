#pragma once

#include "report_csv.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace agi {

// One column of one row that a line created or changed: the audit trail of
// a run, with the old value a user needs to put a row back by hand.
struct ChangeEntry {
    std::int32_t line = 0;  // as Voortgang counted it
    std::int32_t group = 0; // the row's group number
    bool created = false;   // "nieuw", else "bijgewerkt"
    QString column;         // the table's column name
    QString oldValue;       // as stored; empty for a new row and for Null
    QString newValue;
};

// A value as stored, as the change list writes it: texts unchanged, numbers
// in plain decimal notation, Booleans as 1 or 0, date-times as
// "yyyy-MM-dd HH:mm:ss.zzz", Null as the empty text.
QString storedText(const QVariant &value);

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
    void clear() { *this = ChangeCollector(keep_); }
    const std::vector<ChangeEntry> &changes() const { return changes_; }
    std::int64_t count() const { return count_; }

private:
    size_t keep_;
    std::vector<ChangeEntry> changes_;
    std::int64_t count_ = 0;
};

// The change list as CSV, by the run report's conventions (UTF-8 with BOM,
// ";", quoted, CR LF), with the header Regel;Artikelgroep;Actie;Kolom;Oud;Nieuw.
class CsvChangeFile : public ChangeSink {
public:
    // Creates the file, or fails with a File error saying why.
    explicit CsvChangeFile(const QString &path);
    void add(const ChangeEntry &change) override;
    void finish() { file_.finish(); }
    CsvFile &file() { return file_; }

private:
    CsvFile file_;
};

QString csvLine(const ChangeEntry &change);
void writeChangesCsv(const QString &path, const std::vector<ChangeEntry> &changes);

} // namespace agi
