#include "undo_run.h"

#include "field_catalogue.h"
#include "step_guard.h"
#include "store/conversion.h"
#include "store/recordset.h"
#include "store/sqlite_datetime.h"
#include "store/statement_timer.h"
#include "values/text.h"

#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace agi {
namespace {

// A date-time the list holds and the one the table holds now are the same
// moment when they are less than this apart: SQL Server's datetime keeps
// 1/300 s ticks, so what was stored is the listed moment rounded to one.
constexpr qint64 kDateTimeSlackMs = 3;

// A date-time as the list (or SQLite) writes it, "2026-03-29T02:30:00.000"
// or with a blank for the T, taken as the date and time it says: never
// through the local clock of the machine that undoes, where that moment may
// not exist (a DST gap) or exist twice (the autumn hour). Written back, it
// is the same date and time again.
QDateTime wallClockOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!hasDateTimeTextShape(trimmed))
        return {};
    const QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
    QTime time = QTime::fromString(trimmed.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (trimmed.size() > 19)
        time = time.addMSecs(QString(trimmed.mid(20) + QStringLiteral("00")).left(3).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// A stored date-time as the date and time it holds (see wallClockOf).
QDateTime wallClockOf(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = stored.toDateTime();
        return QDateTime(moment.date(), moment.time(), Qt::UTC);
    }
    return wallClockOf(stored.toString());
}

// A value of the list as the value the column took: read back as the list
// wrote it.
QVariant listedValue(const ColumnInfo &column, const QString &text, bool null)
{
    if (null)
        return {};
    bool ok = true;
    QVariant value;
    switch (column.type) {
    case ColumnType::Integer:
    case ColumnType::Bit:
        value = text.toLongLong(&ok);
        break;
    case ColumnType::Boolean:
        ok = text == u"1" || text == u"0";
        value = text == u"1";
        break;
    case ColumnType::Float:
        value = QLocale::c().toDouble(text, &ok);
        break;
    case ColumnType::DateTime: {
        const QDateTime moment = wallClockOf(text);
        ok = moment.isValid();
        value = moment;
        break;
    }
    case ColumnType::Text:
    case ColumnType::Other:
        value = text;
        break;
    }
    if (!ok)
        throw Error(ErrorKind::TypeMismatch, QStringLiteral("de waarde \"%1\" uit de lijst past niet bij de kolom").arg(text));
    return value;
}

// What is wrong with a listed value for its column, or nothing when the
// column can hold it: its type, its range, its length, 0 or 1 for a yes/no.
QString unfitFor(const ColumnInfo &column, const QString &text, bool null)
{
    if (null)
        return column.nullable ? QString() : QStringLiteral("de kolom mag niet leeg (Null) zijn");
    QVariant value;
    try {
        value = listedValue(column, text, null);
    } catch (const Error &e) {
        return e.message();
    }
    switch (column.type) {
    case ColumnType::Text:
        if (column.length >= 0 && text.size() > column.length)
            return QStringLiteral("de tekst is %1 tekens lang; de kolom houdt er %2").arg(text.size()).arg(column.length);
        return {};
    case ColumnType::Integer:
        if (value.toLongLong() < column.minimum || value.toLongLong() > column.maximum)
            return QStringLiteral("het getal ligt buiten %1 tot en met %2").arg(column.minimum).arg(column.maximum);
        return {};
    case ColumnType::Bit:
        if (text != u"0" && text != u"1")
            return QStringLiteral("een ja/nee-kolom houdt alleen 0 of 1");
        return {};
    default:
        try {
            convertForColumn(column, value);
        } catch (const Error &e) {
            return e.message();
        }
        return {};
    }
}

// Whether the current row's column holds the listed value.
bool holdsListed(const Recordset &rs, int column, const QVariant &listed)
{
    const ColumnInfo &info = rs.table()->columns[size_t(column)];
    if (info.type == ColumnType::DateTime && !listed.isNull()) {
        const QVariant stored = rs.Fields(column).Value;
        if (stored.isNull())
            return false;
        // Compared as the dates and times they say (see wallClockOf).
        const QDateTime now = wallClockOf(stored);
        const QDateTime then = wallClockOf(listed);
        return now.isValid() && then.isValid() && std::abs(now.msecsTo(then)) < kDateTimeSlackMs;
    }
    return rs.Holds(column, listed);
}

// What one group's undo did, told once it is committed.
struct GroupOutcome {
    std::int32_t restored = 0;
    std::int32_t deleted = 0;
    std::int32_t skipped = 0;
    std::vector<ReportEntry> report;
    std::vector<ChangeEntry> changes;
};

class UndoRun {
public:
    explicit UndoRun(UndoContext &context)
        : context_(context), counters_(context.counters), unit_(context.store, context.commitMode)
    {
    }

    RunOutcome run();

private:
    void undoGroup(const ListedGroup &group);
    GroupOutcome attemptGroup(const ListedGroup &group, bool &deleting);
    void restoreColumns(const ListedGroup &group, Recordset &rs, GroupOutcome &out);
    void deleteCreated(const ListedGroup &group, Recordset &rs, GroupOutcome &out, bool &deleting);
    void bringBack(const ListedGroup &group, Recordset &rs, GroupOutcome &out);
    void skip(GroupOutcome &out, std::int32_t group, const QString &field, Reason reason, const QString &detail = {},
              const QString &cell = {});
    void tellWrites(const Recordset &rs, ChangeAction action, std::int32_t group, GroupOutcome &out);
    void commit(GroupOutcome &out);
    // Commits the group's write, its changes in the journal first.
    void commitWrites(const GroupOutcome &out);
    QString checkAgainstTable();
    [[noreturn]] void abort(const QString &message) { throw RunAborted{message}; }

    UndoContext &context_;
    UndoCounters &counters_;
    UnitOfWork unit_;
    const QString query_ = lookupQuery();
    bool writtenAhead_ = false; // the group's changes are in the journal, its commit not yet made
    QString connectionText_;
};

void UndoRun::skip(GroupOutcome &out, std::int32_t group, const QString &field, Reason reason, const QString &detail,
                   const QString &cell)
{
    ++out.skipped;
    if (context_.report)
        out.report.push_back(ReportEntry{counters_.groups, field, reportedCell(cell), reason, detail, group});
}

void UndoRun::tellWrites(const Recordset &rs, ChangeAction action, std::int32_t group, GroupOutcome &out)
{
    if (!context_.changes && !context_.journal)
        return;
    for (const Recordset::WrittenColumn &written : rs.lastWrites())
        out.changes.push_back(changeEntry(counters_.groups, group, action, rs.table()->columns[size_t(written.column)].name,
                                          written.before, written.after));
}

// An updated group: each column that still holds what the run stored gets
// its old value back; TmsUpdate is stamped, not put back.
void UndoRun::restoreColumns(const ListedGroup &group, Recordset &rs, GroupOutcome &out)
{
    const TableInfo &table = *rs.table();
    const int stamp = table.indexOf(runColumn(kUpdatedColumn));
    bool anyBack = false, anyConflict = false, anyAlreadyBack = false;
    for (const ListedColumn &listed : group.columns) {
        if (!writtenByAnUpdate(listed.column)) {
            skip(out, group.group, listed.column, Reason::NotImportable,
                 QStringLiteral("de lijst zet %1 terug op \"%2\"").arg(listed.column, listed.oldNull ? QStringLiteral("Null") : listed.oldValue));
            anyConflict = true;
            continue;
        }
        const int column = table.indexOf(listed.column);
        if (column < 0) {
            skip(out, group.group, listed.column, Reason::UnknownColumn);
            anyConflict = true;
            continue;
        }
        if (column == stamp)
            continue;
        QVariant before, after;
        try {
            before = listedValue(table.columns[size_t(column)], listed.oldValue, listed.oldNull);
            after = listedValue(table.columns[size_t(column)], listed.newValue, listed.newNull);
        } catch (const Error &e) {
            skip(out, group.group, listed.column, Reason::UnknownColumn, e.message());
            anyConflict = true;
            continue;
        }
        if (holdsListed(rs, column, after)) {
            rs.Collect(column, before);
            anyBack = true;
        } else if (holdsListed(rs, column, before)) {
            anyAlreadyBack = true;
        } else {
            // Another program (or a later run) changed it: its value stays.
            skip(out, group.group, listed.column, Reason::ChangedSince,
                 QStringLiteral("na de import: %1").arg(listed.newNull ? QStringLiteral("Null") : listed.newValue),
                 storedText(rs.Fields(column).Value));
            anyConflict = true;
        }
    }
    if (anyBack) {
        if (stamp >= 0)
            rs.CollectDateTime(stamp, context_.clock());
        rs.Update();
        tellWrites(rs, ChangeAction::Updated, group.group, out);
        commitWrites(out);
        ++out.restored;
    } else if (anyAlreadyBack && !anyConflict) {
        skip(out, group.group, QStringLiteral("Artikelgroep"), Reason::AlreadyUndone);
    } else if (!anyConflict) {
        // Nothing but the stamp was listed: the group is counted all the
        // same, so that the counters add up to the groups read.
        skip(out, group.group, QStringLiteral("Artikelgroep"), Reason::OnlyStamped);
    }
}

// A created group goes only when every column still holds what the run stored.
void UndoRun::deleteCreated(const ListedGroup &group, Recordset &rs, GroupOutcome &out, bool &deleting)
{
    const TableInfo &table = *rs.table();
    QStringList changed;
    std::vector<int> checked;
    for (const ListedColumn &listed : group.columns) {
        const int column = table.indexOf(listed.column);
        bool holds = false;
        if (column >= 0) {
            try {
                holds = holdsListed(rs, column, listedValue(table.columns[size_t(column)], listed.newValue, listed.newNull));
            } catch (const Error &) {
            }
            checked.push_back(column);
        }
        if (!holds)
            changed.append(listed.column);
    }
    if (!changed.isEmpty()) {
        skip(out, group.group, QStringLiteral("Artikelgroep"), Reason::ChangedSince,
             QStringLiteral("de groep blijft; gewijzigd: %1").arg(changed.join(QStringLiteral(", "))));
        return;
    }
    deleting = true;
    rs.Delete(checked);
    tellWrites(rs, ChangeAction::Deleted, group.group, out);
    commitWrites(out);
    deleting = false;
    ++out.deleted;
}

// A group an undo deleted comes back as it was, when no row has its number.
void UndoRun::bringBack(const ListedGroup &group, Recordset &rs, GroupOutcome &out)
{
    const TableInfo &table = *rs.table();
    rs.AddNew();
    for (const ListedColumn &listed : group.columns) {
        const int column = table.indexOf(listed.column);
        if (column < 0 || std::find(table.keyColumns.begin(), table.keyColumns.end(), column) != table.keyColumns.end())
            continue;
        rs.Collect(column, listedValue(table.columns[size_t(column)], listed.oldValue, listed.oldNull));
    }
    rs.Update();
    tellWrites(rs, ChangeAction::Created, group.group, out);
    commitWrites(out);
    ++out.restored;
}

GroupOutcome UndoRun::attemptGroup(const ListedGroup &group, bool &deleting)
{
    GroupOutcome out;
    Recordset rs(context_.store);
    rs.recordWrites(context_.changes != nullptr || context_.journal != nullptr);
    unit_.beginLine();
    rs.Open(query_, connectionText_, {group.group});
    const std::int32_t rows = rs.RecordCount();
    switch (group.action) {
    case ChangeAction::Updated:
    case ChangeAction::Created:
        if (rows == 0)
            skip(out, group.group, QStringLiteral("Artikelgroep"), Reason::GroupGone);
        else if (rows > 1)
            skip(out, group.group, QStringLiteral("Artikelgroep"), Reason::GroupHeldByRows, QStringLiteral("%1 rijen").arg(rows));
        else if (group.action == ChangeAction::Updated)
            restoreColumns(group, rs, out);
        else
            deleteCreated(group, rs, out, deleting);
        break;
    case ChangeAction::Deleted:
        if (rows == 0)
            bringBack(group, rs, out);
        else
            skip(out, group.group, QStringLiteral("Artikelgroep"), Reason::GroupTaken, QStringLiteral("%1 rijen").arg(rows));
        break;
    }
    unit_.endLine();
    return out;
}

void UndoRun::undoGroup(const ListedGroup &group)
{
    // As for a line of the import: what a failed attempt means is the unit
    // of work's to decide, by the same policy.
    int reconnects = 0;
    GroupOutcome out;
    const UnitWords words{QStringLiteral("De proef"), QStringLiteral("groep"), QStringLiteral("teruggedraaid"), group.group};
    for (int attempt = 1;; ++attempt) {
        bool deleting = false;
        std::optional<Error> failure;
        try {
            out = attemptGroup(group, deleting);
        } catch (const Error &e) {
            unit_.endLine();
            failure = e;
            // Written ahead, not committed: withdrawn (unless the commit was
            // under way when the connection went: it may have been made).
            if (writtenAhead_ && !unit_.commitUncertain())
                context_.journal->withdraw({{counters_.groups, group.group}});
            writtenAhead_ = false;
        }
        using Next = AttemptVerdict::Next;
        const AttemptVerdict verdict = unit_.afterAttempt(attempt, reconnects, words, failure ? &*failure : nullptr);
        if (verdict.next == Next::End)
            abort(verdict.message);
        if (verdict.next == Next::Again)
            continue;
        if (failure) {
            // Refused: nothing of the group is changed, and the reason is told.
            out = GroupOutcome();
            const Reason reason = deleting                                     ? Reason::DeleteRefused
                : failure->kind() == ErrorKind::RowNotLocated                  ? Reason::RowChanged
                : failure->kind() == ErrorKind::Busy                           ? Reason::DatabaseBusy
                : failure->kind() == ErrorKind::TypeMismatch                   ? Reason::UnknownColumn
                                                                               : Reason::DatabaseError;
            skip(out, group.group, QStringLiteral("Artikelgroep"), reason, failure->message());
        }
        break;
    }
    commit(out);
}

void UndoRun::commitWrites(const GroupOutcome &out)
{
    if (context_.journal && !out.changes.empty()) {
        try {
            context_.journal->writeAhead(out.changes.data(), out.changes.size());
        } catch (const Error &e) {
            abort(e.message());
        }
        writtenAhead_ = true;
    }
    unit_.commitLine();
    writtenAhead_ = false;
}

void UndoRun::commit(GroupOutcome &out)
{
    counters_.restored += out.restored;
    counters_.deleted += out.deleted;
    counters_.skipped += out.skipped;
    if (context_.report) {
        for (const ReportEntry &entry : out.report)
            context_.report->add(entry);
    }
    if (context_.changes) {
        for (const ChangeEntry &change : out.changes)
            context_.changes->add(change);
    }
    const QString why = context_.committed ? context_.committed(counters_) : QString();
    StatementTimer::commitCounted();
    if (!why.isEmpty())
        abort(why);
}

// Every value of the list against its column, before anything is stored:
// a list made for another table, or edited to values its columns cannot
// hold, is refused whole, naming the list's line.
QString UndoRun::checkAgainstTable()
{
    ChangeListFile &list = context_.list;
    const std::shared_ptr<const TableInfo> info = context_.store.table(connectionText_)->info();
    for (qsizetype i = 0; i < list.groupCount(); ++i) {
        const ListedGroup group = list.group(i);
        for (const ListedColumn &listed : group.columns) {
            const int column = info->indexOf(listed.column);
            if (column < 0)
                continue; // told, group by group, as the undo meets it
            const ColumnInfo &columnInfo = info->columns[size_t(column)];
            const bool hasOld = group.action != ChangeAction::Created;
            const bool hasNew = group.action != ChangeAction::Deleted;
            for (const auto &[present, text, null, line] : {std::tuple{hasOld, listed.oldValue, listed.oldNull, listed.oldLine},
                                                           std::tuple{hasNew, listed.newValue, listed.newNull, listed.newLine}}) {
                if (!present)
                    continue;
                if (const QString why = unfitFor(columnInfo, text, null); !why.isEmpty())
                    return QStringLiteral("De wijzigingenlijst %1 kan niet worden teruggedraaid: regel %2 noemt voor %3 de waarde "
                                          "\"%4\", die de kolom niet kan houden (%5). Er is niets teruggedraaid.")
                        .arg(list.path())
                        .arg(line)
                        .arg(listed.column, visibleControls(text.left(80)), why);
            }
        }
    }
    return {};
}

RunOutcome UndoRun::run()
{
    connectionText_ = buildConnectieString(context_.settings);
    ChangeListFile &list = context_.list;
    try {
        if (const QString refusal = checkAgainstTable(); !refusal.isEmpty())
            return {RunEnd::ListRefused, refusal};
    } catch (const Error &e) {
        // The database cannot be reached or the list read: the undo ends before it begins.
        return {RunEnd::DatabaseUnreachable, e.kind() == ErrorKind::File ? e.message()
                                                                         : QStringLiteral("De database is niet bereikbaar: %1").arg(e.message())};
    }
    try {
        for (qsizetype i = 0; i < list.groupCount(); ++i) {
            if (context_.frontEnd.stopRequested() == kStopAsked)
                return {};
            ListedGroup group;
            try {
                group = list.group(i);
            } catch (const Error &e) {
                abort(e.message());
            }
            ++counters_.groups;
            undoGroup(group);
            if (counters_.groups % kRefreshEvery == 0) {
                context_.frontEnd.processEvents();
                context_.frontEnd.repaint();
                try {
                    unit_.checkHealth();
                } catch (const Error &e) {
                    abort(QStringLiteral("De database is niet bereikbaar: %1").arg(e.message()));
                }
            }
        }
    } catch (const RunAborted &aborted) {
        unit_.endLine();
        if (context_.committed)
            context_.committed(counters_);
        StatementTimer::commitCounted();
        return {RunEnd::DatabaseUnreachable, aborted.message};
    }
    return {};
}

} // namespace

bool writtenByAnUpdate(const QString &column)
{
    if (column.compare(runColumn(kUpdatedColumn), Qt::CaseInsensitive) == 0)
        return true;
    return std::any_of(Veldcatalogus.begin(), Veldcatalogus.end(),
                       [&](const CatalogueEntry &entry) { return column.compare(entry.columnName(), Qt::CaseInsensitive) == 0; });
}

QStringList notWrittenByAnUpdate(const ChangeListFile &list)
{
    QStringList columns;
    for (const QString &column : list.updatedColumns()) {
        if (!writtenByAnUpdate(column))
            columns.append(column);
    }
    return columns;
}

RunOutcome undoChanges(UndoContext &context)
{
    UndoRun run(context);
    return run.run();
}

QString undoCountersText(const UndoCounters &counters)
{
    return QStringLiteral("Voortgang: %1\nTeruggezet: %2\nVerwijderd: %3\nOvergeslagen: %4\n")
        .arg(counters.groups)
        .arg(counters.restored)
        .arg(counters.deleted)
        .arg(counters.skipped);
}

} // namespace agi
