#include "import_run.h"

#include "field_values.h"
#include "group_paths.h"
#include "uncommitted_lines.h"
#include "source/line_reader.h"
#include "source/quoted_records.h"
#include "source/workbook.h"
#include "step_guard.h"
#include "store/deferred_table.h"
#include "store/recordset.h"
#include "store/statement_timer.h"
#include "values/numbers.h"
#include "values/text.h"

#include <algorithm>
#include <optional>

namespace agi {
namespace {

// What each mapped column's field takes from a workbook's cell: a text
// field the number as shown, a number field a Dutch number typed as text
// as that number. A column two fields of different kinds share is read as
// it is.
std::vector<ColumnUse> columnUses(const FieldMapping &mapping)
{
    std::vector<ColumnUse> uses;
    std::vector<bool> shared;
    for (const CatalogueEntry &entry : Veldcatalogus) {
        const std::int32_t column = mapping.columnOf(entry);
        if (column < 0 || column >= kMostSheetColumns)
            continue;
        ColumnUse use = ColumnUse::AsItIs;
        if (entry.rule == ValueRule::Text)
            use = ColumnUse::Text;
        else if (entry.rule == ValueRule::NumericText)
            use = ColumnUse::Digits;
        else if (entry.rule == ValueRule::Number || entry.rule == ValueRule::NumberFromText)
            use = ColumnUse::Number;
        if (uses.size() <= size_t(column)) {
            uses.resize(size_t(column) + 1, ColumnUse::AsItIs);
            shared.resize(size_t(column) + 1, false);
        }
        if (shared[size_t(column)] && uses[size_t(column)] != use)
            use = ColumnUse::AsItIs;
        uses[size_t(column)] = use;
        shared[size_t(column)] = true;
    }
    return uses;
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
void warnAboutGroupCell(StepGuard &guard, const FieldMapping &mapping, const Cells &cells, const CellChanges &changes)
{
    try {
        const QStringView cell = mapping.cellOf(catalogueEntry(kGroupNumberField), cells);
        if (!cell.isEmpty() && std::none_of(cell.begin(), cell.end(), [](QChar c) { return c.isDigit(); }))
            guard.warn(Reason::TitleLine);
        else if (changes.any())
            warnAboutCell(guard, catalogueEntry(kGroupNumberField), cell, changes);
    } catch (const Error &) {
        // No group cell: its failure was told already.
    }
}

// One run over the source file.
class Run {
public:
    explicit Run(ImportContext &context)
        : context_(context), frontEnd_(context.frontEnd), counters_(context.counters), report_(context.report),
          changes_(context.changes), unit_(context.store, context.commitMode),
          lines_(unit_, counters_, frontEnd_, report_, changes_, context.journal, context.committed),
          guard_(counters_, frontEnd_, mapping_, report_ ? &lines_.report() : nullptr), recordset_(context.store)
    {
        // What the lines tell goes to the sinks when it is committed, and
        // to the journal before that.
        if (changes_ || context.journal)
            context_.changes = &lines_.changes();
        // One commit per line: the line's changes are in the journal before it commits.
        if (context.journal)
            unit_.setBeforeCommit([this] { lines_.writeAhead(); });
    }
    ~Run()
    {
        context_.changes = changes_;
        unit_.setBeforeCommit(nullptr);
    }

    RunOutcome run();
    QString readFailure(const QString &path) const;

private:
    bool grouped() const { return context_.commitMode == CommitMode::Grouped; }
    bool replaying() const { return lines_.replaying(); }
    UnitWords lineWords() const
    {
        return {QStringLiteral("De proefimport"), QStringLiteral("regel"), QStringLiteral("opgeslagen"), counters_.linesRead};
    }

    void importLine(const QString &query, const QString &connectionText);
    void readGroupAhead();
    void warnOfNote(const QString &note);
    void lookUpAndStore(const QString &query, const QString &connectionText, const Cells &cells, std::int32_t groupNumber);
    void refresh();

    // The group's commit and its failures: see UncommittedLines.
    bool commitGroup(bool lineDone = true) { return lines_.commitGroup(lineDone); }
    [[noreturn]] void abandonGroup(const QString &message) { lines_.abandon(message); }

    ImportContext &context_;
    FrontEnd &frontEnd_;
    RunCounters &counters_;
    ReportSink *report_;
    ChangeSink *changes_;
    UnitOfWork unit_;
    UncommittedLines lines_; // what the lines since the last commit did
    FieldMapping mapping_;   // the boxes, read when the run starts
    StepGuard guard_;
    Recordset recordset_;    // opened anew for every line, closed after it
    LineSource *reader_ = nullptr;
    RunColumns columns_;
    QString separator_;             // the separator, read when the run starts
    std::optional<CellSplitter> splitter_;
    qsizetype headerCells_ = 0;
    GroupLookup groupLookup_;       // grouped commits: the lookup of a group's numbers at once
    size_t lineChanges_ = 0;  // the changes told before the line under way
    bool lineStored_ = false; // the line under way wrote and committed its row
};

void Run::refresh()
{
    // What the counters show next is what is stored.
    if (!commitGroup())
        return;
    frontEnd_.processEvents();
    showProgress(frontEnd_, counters_);
    frontEnd_.repaint();
    counters_.sinceRefresh = 0;
    // A database file swapped away under the run would swallow every later row.
    try {
        unit_.checkHealth();
    } catch (const Error &e) {
        abandonGroup(QStringLiteral("De database is niet bereikbaar: %1").arg(e.message()));
    }
}

// Steps 5.6 to 5.9 of a line: the lookup, and the new or updated row. The
// recordset lives for this one line.
void Run::lookUpAndStore(const QString &query, const QString &connectionText, const Cells &cells, std::int32_t groupNumber)
{
    // One recordset serves every line, so that the room for its values is
    // made once; nothing of a line stays in it after the line, however the
    // line ends.
    Recordset &rs = recordset_;
    struct CloseAfterLine {
        Recordset &rs;
        ~CloseAfterLine() { rs.Close(); }
    } closeAfterLine{rs};
    rs.recordWrites(context_.changes != nullptr);
    lineChanges_ = lines_.changes().size();
    lineStored_ = false;
    unit_.beginLine();
    guard_.at(StepPlace::Group);
    if (!guard_.step([&] { rs.Open(query, connectionText, {groupNumber}); })) {
        // A lookup the database refused (a lock held past the wait time, a
        // deadlock, a lost connection) is the line's one failure, told with
        // the database's reason: without a lookup there is nothing to decide,
        // and every later step would fail only for want of it.
        unit_.endLine();
        return;
    }
    if (rs.table() != columns_.resolvedFor) {
        if (const QStringList missing = columns_.resolve(rs.table()); !missing.isEmpty())
            throw RunAborted{QStringLiteral("De tabel %1 mist de kolommen: %2")
                                 .arg(QString::fromLatin1(kTableName), missing.join(QStringLiteral(", ")))};
    }

    guard_.at(StepPlace::Group);
    if (guard_.test([&] { return rs.RecordCount() == 0 && groupNumber > 0; })) {
        lineStored_ = NieuweArtikelgroep(context_, unit_, guard_, rs, columns_, mapping_, cells, groupNumber);
    } else if (guard_.test([&] { return rs.RecordCount() == 1; })) {
        lineStored_ = WijzigArtikelgroep(context_, unit_, guard_, rs, columns_, mapping_, cells);
    } else if (!guard_.reporting()) {
        guard_.countSkipped();
    } else {
        std::int32_t rows = 0;
        try {
            rows = rs.RecordCount();
        } catch (const Error &) {
            // Not counted: only the report asks.
        }
        if (rows >= 2)
            guard_.countSkipped(Reason::GroupHeldByRows, QStringLiteral("%1 rijen").arg(rows));
        else
            guard_.countSkipped(Reason::GroupNotPositive);
    }
    // A write or commit that failed keeps none of what the line told.
    if (!lineStored_)
        lines_.dropChangesSince(lineChanges_);
    unit_.endLine();
}

// What the source said of a line, as a warning of the report.
void Run::warnOfNote(const QString &note)
{
    if (note == unterminatedQuoteNote())
        guard_.warn(Reason::UnterminatedQuote);
    else if (const std::optional<QString> position = formulaWithoutResultPosition(note))
        guard_.warn(Reason::FormulaWithoutResult, *position);
    else if (const std::optional<QString> detail = numberAsTextDetail(note))
        guard_.warn(Reason::NumberAsText, *detail);
    else
        guard_.warn(Reason::CellError, note);
}

void Run::importLine(const QString &query, const QString &connectionText)
{
    guard_.step([&] { increment(counters_.linesRead); });

    // Nothing of one line is carried into the next.
    QString line;
    Cells cells; // views into line
    std::int32_t groupNumber = 0;
    guard_.startLine(counters_.linesRead, &line, &cells);
    if (replaying()) {
        const KeptLine &kept = lines_.nextKept();
        guard_.step([&] {
            if (kept.readFailure)
                throw *kept.readFailure;
            line = kept.text;
        });
        for (const QString &note : kept.notes)
            warnOfNote(note);
    } else {
        std::optional<Error> readFailure;
        guard_.step([&] {
            try {
                line = reader_->readLine();
            } catch (const Error &e) {
                readFailure = e;
                throw;
            }
        });
        // A workbook cell that held an error value is read as empty, and said.
        const QStringList notes = readFailure ? QStringList() : reader_->notes();
        for (const QString &note : notes)
            warnOfNote(note);
        if (grouped())
            lines_.keep(KeptLine{line, readFailure, notes});
    }

    // Title lines are read and counted, nothing more; the last one is the
    // header, whose width the lines are held against.
    if (counters_.linesRead == context_.format.titleLines) [[unlikely]]
        headerCells_ = splitter_->split(line, separator_).size();
    if (counters_.linesRead > context_.format.titleLines) [[likely]] {
        guard_.step([&] { cells = splitter_->split(line, separator_); });
        // A header of one cell is a title ("Artikelgroepen"), not the columns' names.
        if (headerCells_ > 1 && cells.size() > headerCells_ && guard_.reporting()) [[unlikely]] {
            guard_.at(StepPlace::Line);
            guard_.warn(Reason::MoreCells, QStringLiteral("%1 cellen, de kopregel heeft er %2").arg(cells.size()).arg(headerCells_));
        }
        guard_.at(StepPlace::Group);
        CellChanges groupChanges;
        guard_.step([&] { groupNumber = groupNumberOf(mapping_, cells, guard_.reporting() ? &groupChanges : nullptr); });
        guard_.setGroup(groupNumber);
        if (guard_.reporting())
            warnAboutGroupCell(guard_, mapping_, cells, groupChanges);

        // The lookup and the write are one unit. What happens when it fails
        // because a concurrent session came between them, or because the
        // connection broke under it, is the unit of work's to decide: done
        // again from the lookup, as if for the first time; in a group, the
        // whole group is.
        int reconnects = 0;
        for (int attempt = 1;; ++attempt) {
            const RunCounters before = counters_;
            const size_t told = guard_.mark();
            lookUpAndStore(query, connectionText, cells, groupNumber);
            using Next = AttemptVerdict::Next;
            const AttemptVerdict verdict = unit_.afterAttempt(attempt, reconnects, lineWords());
            if (verdict.next == Next::Done)
                break;
            if (verdict.next == Next::GroupLost) {
                // What earlier lines did is gone with the transaction: the
                // group is reported lost at once.
                guard_.endLine();
                commitGroup();
                return;
            }
            guard_.rewindTo(told);
            lines_.restoreCounters(before);
            if (verdict.next == Next::End)
                throw RunAborted{verdict.message};
            if (verdict.next == Next::RedoGroup) {
                guard_.endLine();
                lines_.redoGroup(GroupFailure::ConnectionLost, QStringLiteral("de verbinding met de database is verbroken"));
                return;
            }
            if (verdict.next == Next::LineByLine) {
                guard_.endLine();
                lines_.redoGroup(GroupFailure::WrittenTogether, {});
                return;
            }
            if (verdict.next == Next::CommitThenAgain && !commitGroup(false)) {
                guard_.rewindTo(0);
                guard_.endLine();
                return;
            }
        }
    }

    guard_.at(StepPlace::Line);
    bool refreshNow = false;
    guard_.step([&] {
        increment(counters_.sinceRefresh);
        refreshNow = counters_.sinceRefresh == kRefreshEvery;
    });
    guard_.endLine();
    if (!grouped())
        lines_.committed();
    if (refreshNow)
        refresh();
}

// Grouped commits: the lines of the group about to begin are read first,
// as far as the next commit, so that their numbers are looked up at once;
// they are then done as a group done again is. (The Stop button is seen at
// the refresh points, where a group ends: reading ahead delays it nothing.)
void Run::readGroupAhead()
{
    std::vector<std::int32_t> numbers;
    const std::int32_t room = kRefreshEvery - counters_.sinceRefresh;
    for (std::int32_t i = 0; i < room && !reader_->atEnd(); ++i) {
        KeptLine kept;
        try {
            kept.text = reader_->readLine();
            kept.notes = reader_->notes();
        } catch (const Error &e) {
            kept.readFailure = e;
        }
        // Every number a line will look up, 0 too (a line whose number
        // cannot be read looks up 0): one that was not read would make its
        // line write what is held first.
        if (!kept.readFailure && counters_.linesRead + i + 1 > context_.format.titleLines) {
            try {
                numbers.push_back(groupNumberOf(mapping_, splitter_->split(kept.text, separator_)));
            } catch (const Error &) {
                numbers.push_back(0);
            }
        }
        const bool failed = kept.readFailure.has_value();
        lines_.keepAhead(std::move(kept));
        if (failed)
            break;
    }
    unit_.beginGroup(numbers);
}

QString Run::readFailure(const QString &path) const
{
    return QStringLiteral("Het bestand kan niet verder worden gelezen: %1. De import is gestopt na %2 regels: %3 aangemaakt, %4 bijgewerkt%5.")
        .arg(path)
        .arg(counters_.linesRead)
        .arg(counters_.created)
        .arg(counters_.updated)
        .arg(context_.commitMode == CommitMode::DryRun ? QStringLiteral(" (proefimport: niets opgeslagen)") : QString());
}

RunOutcome Run::run()
{
    const QString connectionText = buildConnectieString(context_.settings);
    frontEnd_.setCaption(Counter::Skipped, QString::number(counters_.skipped));

    auto finish = [&] {
        showProgress(frontEnd_, counters_);
        frontEnd_.repaint();
        counters_.sinceRefresh = 0;
    };

    const QString path = frontEnd_.sourcePath();
    std::unique_ptr<LineSource> source;
    QString openFailure;
    std::optional<ErrorKind> openFailureKind;
    if (!guard_.step([&] {
            try {
                // A workbook is read through once first: one that cannot be
                // read to its end stores nothing; its rows are then all as
                // wide as its widest, and its merged areas are known.
                int width = 0;
                std::vector<MergedArea> merged;
                if (context_.source)
                    source = std::move(context_.source);
                else if (isWorkbook(sourceKindOf(path)))
                    countSourceLines(path, context_.sheet, &width, {}, &merged);
                if (!source)
                    source = openLineSource(path, context_.sourceEncoding, context_.sheet);
                if (auto *workbook = dynamic_cast<WorkbookReader *>(source.get())) {
                    workbook->setWidth(width);
                    workbook->setMergedAreas(merged);
                }
            } catch (const Error &e) {
                openFailure = e.message();
                openFailureKind = e.kind();
                throw;
            }
        })) {
        guard_.endLine();
        lines_.report().passTo(report_);
        finish();
        // A workbook says what is wrong with it; a text file that cannot be opened is named.
        if (openFailureKind == ErrorKind::SourceUnreadable || openFailureKind == ErrorKind::InvalidUse)
            return {RunEnd::FileNotOpened, openFailure};
        return {RunEnd::FileNotOpened, QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path)};
    }
    const bool workbook = dynamic_cast<WorkbookReader *>(source.get()) != nullptr;
    if (workbook)
        context_.format = workbookFormat(context_.format);
    else if (context_.format.quotedCells)
        // A line end inside a quoted cell belongs to the cell.
        source = std::make_unique<QuotedRecordSource>(std::move(source), frontEnd_.separator(), kMaxLineBytes / 2);
    LineSource &reader = *source;
    reader_ = &reader;
    // A line without end on an endless device is read until Stop.
    reader.setInterrupt([this] {
        frontEnd_.processEvents();
        return frontEnd_.stopRequested() == kStopAsked;
    });

    const QString query = lookupQuery();
    // The boxes and the reading options are locked while the run goes.
    mapping_ = FieldMapping(frontEnd_);
    reader.setColumnUses(columnUses(mapping_));
    separator_ = frontEnd_.separator();
    splitter_.emplace(context_.format.quotedCells);
    headerCells_ = context_.headerCells;
    if (grouped()) {
        groupLookup_ = GroupLookup{query, groupLookupQuery(kGroupLookupWidth),
                                   catalogueEntry(kGroupNumberField).columnName(), kGroupLookupWidth};
        unit_.setGroupLookup(&groupLookup_);
    }
    try {
        for (;;) {
            if (!replaying()) {
                const bool stop = frontEnd_.stopRequested() == kStopAsked;
                // A file that can no longer be read counts as ended.
                if (stop || reader.atEnd()) {
                    if (!commitGroup())
                        continue;
                    // A file that breaks off is no file read to its end:
                    // what was read is done, and the run says where it stopped.
                    const bool broken = !stop && reader.readFailed();
                    reader.close();
                    if (!stop)
                        finish();
                    if (broken)
                        return {RunEnd::ReadFailed, readFailure(path)};
                    RunOutcome done;
                    done.busyLines = unit_.busyLines();
                    return done;
                }
                if (grouped() && lines_.groupStarting())
                    readGroupAhead();
            }
            importLine(query, connectionText);
        }
    } catch (const RunAborted &aborted) {
        guard_.endLine();
        unit_.endLine();
        // Per line, what the line told is what happened, but for the
        // changes of a line under way whose commit was not made (kept when
        // it was under way: it may have been); in a group, nothing since the
        // last commit is stored.
        if (context_.commitMode != CommitMode::Grouped && !lineStored_ && !unit_.commitUncertain())
            lines_.dropChangesSince(lineChanges_);
        lines_.rollBack();
        lines_.report().passTo(report_);
        lines_.changes().passTo(changes_);
        if (context_.committed)
            context_.committed(counters_);
        StatementTimer::commitCounted();
        reader.close();
        finish();
        return {RunEnd::DatabaseUnreachable, aborted.message};
    }
}

} // namespace

// The lookup of one line. The group number is bound where its digits stand,
// so that one prepared statement serves every line.
QString lookupQuery()
{
    QString query;
    VoegRegelToe(query, QStringLiteral("Select * from ArtikelGroepstam "));
    VoegRegelToe(query, QStringLiteral("where artg_artikelgroep=?"));
    return query;
}

QString groupLookupQuery(int width)
{
    QStringList marks;
    for (int i = 0; i < width; ++i)
        marks.append(QStringLiteral("?"));
    QString query;
    VoegRegelToe(query, QStringLiteral("Select * from ArtikelGroepstam "));
    VoegRegelToe(query, QStringLiteral("where artg_artikelgroep in (%1)").arg(marks.join(u',')));
    return query;
}

QString dryRunDoneText(const RunOutcome &outcome)
{
    if (outcome.busyLines == 0)
        return QStringLiteral("Proefimport gereed: er is niets opgeslagen.");
    return QStringLiteral("Proefimport onvolledig: %1 %2 niet worden beproefd, omdat een ander programma de database "
                          "bezet hield; er is niets opgeslagen.")
        .arg(outcome.busyLines)
        .arg(outcome.busyLines == 1 ? QStringLiteral("regel kon") : QStringLiteral("regels konden"));
}

RunOutcome ImporteerBestand(ImportContext &context)
{
    Run run(context);
    return run.run();
}

} // namespace agi
