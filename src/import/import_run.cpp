#include "import_run.h"

#include "field_values.h"
#include "group_paths.h"
#include "source/line_reader.h"
#include "step_guard.h"
#include "store/recordset.h"
#include "values/numbers.h"
#include "values/text.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <thread>

namespace agi {
namespace {

// The lookup of one line. The group number is bound where its digits stand,
// so that one prepared statement serves every line.
QString lookupQuery()
{
    QString query;
    VoegRegelToe(query, QStringLiteral("Select * from ArtikelGroepstam "));
    VoegRegelToe(query, QStringLiteral("where artg_artikelgroep=?"));
    return query;
}

void showProgress(FrontEnd &frontEnd, const RunCounters &counters)
{
    frontEnd.setCaption(Counter::LinesRead, QString::number(counters.linesRead));
    frontEnd.setCaption(Counter::Created, QString::number(counters.created));
    frontEnd.setCaption(Counter::Updated, QString::number(counters.updated));
}

// A first line of column titles would be taken as data: its group cell holds
// no digit at all.
// (Otherwise, what the cleaner dropped from the number is told as for any field.)
void warnAboutGroupCell(StepGuard &guard, const FrontEnd &frontEnd, const Cells &cells, const CellChanges &changes)
{
    try {
        const QStringView cell = cellOf(frontEnd, catalogueEntry(1), cells);
        if (!cell.isEmpty() && std::none_of(cell.begin(), cell.end(), [](QChar c) { return c.isDigit(); }))
            guard.warn(Reason::TitleLine);
        else if (changes.any())
            warnAboutCell(guard, catalogueEntry(1), cell, changes);
    } catch (const Error &) {
        // No group cell: its failure was told already.
    }
}

// How often a line is tried when concurrent sessions keep coming between its
// lookup and its write.
constexpr int kConflictAttempts = 25;

// Steps 5.6 to 5.9 of a line: the lookup, and the new or updated row. The
// recordset lives for this one line.
void lookUpAndStore(ImportContext &context, StepGuard &guard, RunColumns &columns, const QString &query,
                    const QString &connectionText, const Cells &cells, std::int32_t groupNumber)
{
    Recordset rs(context.store);
    rs.recordWrites(context.changes != nullptr);
    context.store.beginLine();
    guard.at(StepPlace::Group);
    guard.step([&] { rs.Open(query, connectionText, {groupNumber}); });
    if (rs.isOpen() && rs.table() != columns.resolvedFor) {
        if (const QStringList missing = columns.resolve(rs.table()); !missing.isEmpty())
            throw RunAborted{QStringLiteral("De tabel %1 mist de kolommen: %2")
                                 .arg(QString::fromLatin1(kTableName), missing.join(QStringLiteral(", ")))};
    }

    guard.at(StepPlace::Group);
    if (guard.test([&] { return rs.RecordCount() == 0 && groupNumber > 0; })) {
        NieuweArtikelgroep(context, guard, rs, columns, cells, groupNumber);
    } else if (guard.test([&] { return rs.RecordCount() == 1; })) {
        WijzigArtikelgroep(context, guard, rs, columns, cells);
    } else if (!guard.reporting()) {
        guard.countSkipped();
    } else {
        std::int32_t rows = 0;
        try {
            rows = rs.RecordCount();
        } catch (const Error &) {
            // Not counted: only the report asks.
        }
        if (rows >= 2)
            guard.countSkipped(Reason::GroupHeldByRows, QStringLiteral("%1 rijen").arg(rows));
        else
            guard.countSkipped(Reason::GroupNotPositive);
    }
    context.store.endLine();
}

} // namespace

RunOutcome ImporteerBestand(ImportContext &context)
{
    FrontEnd &frontEnd = context.frontEnd;
    RunCounters &counters = context.counters;
    StepGuard guard(counters, frontEnd, context.report);
    // A dry run is one transaction, rolled back however the run ends; with
    // grouped commits, what the last commit did not keep is rolled back too.
    struct RunTransaction {
        Store &store;
        RunTransaction(Store &s, bool dryRun, bool grouped) : store(s) { store.beginRun(dryRun, grouped); }
        ~RunTransaction() { store.endRun(); }
    } transaction(context.store, context.dryRun, context.groupedCommits);

    // With grouped commits, the counters as the last commit left them: when
    // the lines since cannot be kept, the counters go back to these, so that
    // they show what is stored.
    RunCounters kept = counters;
    auto commitGroup = [&](bool lineDone = true) {
        try {
            context.store.commitGroup();
            kept = counters;
            if (!lineDone)
                --kept.linesRead;
        } catch (const Error &e) {
            const std::int32_t first = kept.linesRead + 1;
            counters.created = kept.created;
            counters.updated = kept.updated;
            counters.skipped = kept.skipped;
            throw RunAborted{QStringLiteral("De regels %1 tot en met %2 konden niet worden vastgelegd en zijn niet opgeslagen: %3")
                                 .arg(first)
                                 .arg(counters.linesRead)
                                 .arg(e.message())};
        }
    };

    const QString connectionText = buildConnectieString(context.settings);
    frontEnd.setCaption(Counter::Skipped, QString::number(counters.skipped));

    auto finish = [&] {
        showProgress(frontEnd, counters);
        frontEnd.repaint();
        counters.sinceRefresh = 0;
    };

    LineReader reader(context.sourceEncoding);
    const QString path = frontEnd.sourcePath();
    if (!guard.step([&] { reader.open(path); })) {
        guard.endLine();
        finish();
        return {RunEnd::FileNotOpened, QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path)};
    }

    const QString query = lookupQuery();
    RunColumns columns;
    CellSplitter splitter(context.format.quotedCells);
    // Every kRefreshEvery lines: the counters shown, events handled, the
    // database file checked.
    auto refreshEvery = [&] {
        increment(counters.sinceRefresh);
        if (counters.sinceRefresh == kRefreshEvery) {
            // What the counters show next is what is stored.
            commitGroup();
            frontEnd.processEvents();
            showProgress(frontEnd, counters);
            frontEnd.repaint();
            counters.sinceRefresh = 0;
            // A database file swapped away under the run would swallow every later row.
            context.store.checkHealth();
        }
    };
    try {
        // A file that can no longer be read counts as ended.
        while (!reader.atEnd()) {
            if (frontEnd.stopRequested() == kStopAsked) {
                reader.close();
                commitGroup();
                return {};
            }
            guard.step([&] { increment(counters.linesRead); });

            // Nothing of one line is carried into the next.
            QString line;
            Cells cells; // views into line
            std::int32_t groupNumber = 0;
            guard.startLine(counters.linesRead, &line, &cells);
            guard.step([&] { line = reader.readLine(); });
            // Title lines are read and counted, nothing more.
            if (counters.linesRead <= context.format.titleLines) [[unlikely]] {
                guard.at(StepPlace::Line);
                guard.step([&] { refreshEvery(); });
                guard.endLine();
                continue;
            }
            guard.step([&] { cells = splitter.split(line, frontEnd.separator()); });
            guard.at(StepPlace::Group);
            CellChanges groupChanges;
            guard.step([&] { groupNumber = groupNumberOf(frontEnd, cells, guard.reporting() ? &groupChanges : nullptr); });
            guard.setGroup(groupNumber);
            if (guard.reporting())
                warnAboutGroupCell(guard, frontEnd, cells, groupChanges);

            // The lookup and the write are one unit. One that failed because
            // a concurrent session came between them is done again from the
            // lookup, as if for the first time.
            for (int attempt = 1;; ++attempt) {
                const RunCounters before = counters;
                const size_t told = guard.mark();
                lookUpAndStore(context, guard, columns, query, connectionText, cells, groupNumber);
                if (!context.store.lineConflicted() || attempt == kConflictAttempts)
                    break;
                guard.rewindTo(told);
                counters.skipped = before.skipped;
                counters.created = before.created;
                counters.updated = before.updated;
                frontEnd.setCaption(Counter::Skipped, QString::number(counters.skipped));
                // In a group, the line would meet the same conflict in the
                // same transaction: the lines before it are kept first.
                commitGroup(false);
                if (context.dryRun && context.store.runLost())
                    break;
                // A random pause, growing with each attempt, lets the sessions draw apart.
                const int most = std::min(5 * attempt, 100);
                std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, most + 1)));
            }

            // What earlier lines did is gone with the transaction: a group
            // is reported lost at once, a dry run can no longer tell the truth.
            if (context.store.runLost()) {
                if (context.dryRun)
                    throw RunAborted{QStringLiteral("De proefimport is afgebroken bij regel %1: %2")
                                         .arg(counters.linesRead)
                                         .arg(context.store.runLostReason())};
                commitGroup();
            }

            guard.at(StepPlace::Line);
            guard.step([&] { refreshEvery(); });
            guard.endLine();
        }
    } catch (const RunAborted &aborted) {
        guard.endLine();
        context.store.endLine();
        reader.close();
        finish();
        return {RunEnd::DatabaseUnreachable, aborted.message};
    }

    try {
        commitGroup();
    } catch (const RunAborted &aborted) {
        reader.close();
        finish();
        return {RunEnd::DatabaseUnreachable, aborted.message};
    }
    finish();
    reader.close();
    return {};
}

} // namespace agi
