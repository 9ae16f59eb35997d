/*
 * Reads a change list back so that its changes can be undone. The constructor goes through the
 * file once with readRecord(), checks the rows and keeps only where the blocks of changes start,
 * not their values; it then orders runs and groups newest first. group() later seeks to those
 * places, reads the rows again and folds them into one old and one new value per column. Both move
 * the one open file, its line counter and its buffer, so calls must not overlap. undoRefusal() and
 * otherDatabaseNotice() judge the runs that were found.
 */
#include "change_list_reader.h"

#include "values/error.h"
#include "values/text.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <numeric>

namespace agi {
namespace {

constexpr int kColumns = 11;
// In the order of the header and of changeCells(); a column added there has to be added here and
// in kColumns.
enum Cell { RegelCell, GroupCell, ActionCell, ColumnCell, OldCell, NewCell, NullCell, TimeCell, SourceCell, ServerCell, DatabaseCell };
// A record of the list is one change: none is anywhere near this long.
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

const QStringList &expectedHeader()
{
    static const QStringList header = changeListHeader().trimmed().split(u';');
    return header;
}

// The cells of one CSV record by the rules the list is written with.
QStringList splitRecord(const QString &text)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    bool wasQuoted = false;
    // The record "a;""b""";c gives the two cells a;"b" and c: doubled quotes become single ones
    // and the semicolon between quotes stays in its cell.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"' && cell.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u';') {
            cells.append(cell);
            cell.clear();
            wasQuoted = false;
        } else {
            cell += c;
        }
    }
    // The last cell has no separator after it. An empty record therefore gives one empty cell, not
    // none, and fails the constructor's check on the number of cells.
    cells.append(cell);
    return cells;
}

std::optional<ChangeRunKind> runKindOf(const QString &text)
{
    // Compared with the writer's own texts, so that there is no second table to keep in step;
    // upper and lower case must agree.
    for (ChangeRunKind kind : {ChangeRunKind::Import, ChangeRunKind::DryImport, ChangeRunKind::Undo, ChangeRunKind::DryUndo}) {
        if (runKindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

std::optional<ChangeAction> actionOf(const QString &text)
{
    for (ChangeAction action : {ChangeAction::Updated, ChangeAction::Created, ChangeAction::Deleted}) {
        if (actionText(action) == text)
            return action;
    }
    return std::nullopt;
}

} // namespace

bool sameDatabase(const ChangeRun &run, const QString &server, const QString &database)
{
    // Outer spaces and case do not count, so that SQL01 and sql01 are one server.
    return run.server.trimmed().compare(server.trimmed(), Qt::CaseInsensitive) == 0
        && run.database.trimmed().compare(database.trimmed(), Qt::CaseInsensitive) == 0;
}

QString undoRefusal(const ChangeListFile &list)
{
    // One run that cannot be undone refuses the whole list, also when other runs in it could be.
    // An empty text means that no reason was found.
    for (const ChangeRun &run : list.runs()) {
        if (isDryRun(run.kind))
            return QStringLiteral("De wijzigingenlijst is van een proef (%1): die heeft niets opgeslagen, er is niets terug te draaien.")
                .arg(runKindText(run.kind));
        if (run.kept >= 0)
            return QStringLiteral("De wijzigingenlijst is niet volledig: ze noemt %1 van de %2 wijzigingen (het venster houdt "
                                  "er niet meer bij). Maak de lijst met artikelgroep-batch --wijzigingen om een import terug "
                                  "te kunnen draaien.")
                .arg(run.kept)
                .arg(run.made);
    }
    return {};
}

std::optional<QString> otherDatabaseNotice(const ChangeListFile &list, const ConnectionSettings &settings)
{
    for (const ChangeRun &run : list.runs()) {
        if (!sameDatabase(run, settings.Servernaam, settings.Databasenaam))
            return QStringLiteral("De wijzigingenlijst is gemaakt op een andere database (%1\\%2); deze installatie gebruikt %3\\%4.")
                .arg(visibleControls(run.server), visibleControls(run.database), visibleControls(settings.Servernaam),
                     visibleControls(settings.Databasenaam));
    }
    return std::nullopt;
}

void ChangeListFile::fail(qint64 lineNumber, const QString &why) const
{
    // Never returns: checkChange() reads an optional right after the test that calls this when it
    // is empty.
    throw Error(ErrorKind::InvalidUse,
                QStringLiteral("De wijzigingenlijst %1 kan niet worden teruggedraaid: regel %2 %3").arg(path_).arg(lineNumber).arg(why));
}

bool ChangeListFile::readRecord(Record &record)
{
    // The offset is where group() comes back to; the line number is that of the record's first
    // line, as a quoted cell can run over several.
    record.offset = file_.pos();
    record.lineNumber = fileLine_ + 1;
    record.ended = false;
    QByteArray bytes;
    // A record ends at a line end outside quotes: CR LF as the list is
    // written, or LF or CR alone as an editor or a spreadsheet program saves
    // it. A line end inside a quoted cell belongs to the cell.
    bool quoted = false;
    bool ended = false;
    while (!ended) {
        // Read in pieces into one buffer kept for the file: readLine with a
        // limit would allocate (and clear) the whole limit for every line.
        const qint64 pieceAt = file_.pos();
        // readLine() gives at most the buffer's size less one byte and stops after an LF, so a
        // long line comes in several pieces and, in a file with bare CRs, one piece can hold
        // several records.
        const qint64 got = file_.readLine(buffer_.data(), qint64(buffer_.size()));
        if (got <= 0) {
            if (got < 0 && file_.error() != QFileDevice::NoError)
                throw Error(ErrorKind::File, QStringLiteral("De wijzigingenlijst kan niet worden gelezen: %1 (%2)").arg(path_, file_.errorString()));
            // At the end of the file, bytes already gathered are a last record without a line end,
            // which is returned with ended false. Nothing gathered means that there are no more
            // records.
            if (bytes.isEmpty())
                return false;
            break;
        }
        const char *piece = buffer_.data();
        qint64 kept = got;
        for (qint64 i = 0; i < got; ++i) {
            const char c = piece[i];
            if (c == '"') {
                // A doubled quote flips this twice and so leaves it as it was.
                quoted = !quoted;
                continue;
            }
            if (quoted) {
                if (c == '\n')
                    ++fileLine_;
                continue;
            }
            if (c == '\n') {
                // LF, or the LF of a CR LF (whose CR may have ended the piece before).
                kept = i > 0 && piece[i - 1] == '\r' ? i - 1 : i;
                // With a;b, CR and LF in one piece, i is 4 and kept is 3. When the LF opens a new
                // piece, the CR was already appended and is taken off here.
                if (i == 0 && bytes.endsWith('\r'))
                    bytes.chop(1);
                ++fileLine_;
                ended = true;
                break;
            }
            if (c == '\r' && i + 1 < got && piece[i + 1] != '\n') {
                // A CR alone: the rest of the piece is the next record's.
                kept = i;
                ++fileLine_;
                ended = true;
                // The piece was read past this CR, so the file goes back to the byte after it: for
                // a piece that began at 100 with the CR at index 20, that is 121.
                if (!file_.seek(pieceAt + i + 1))
                    throw Error(ErrorKind::File, QStringLiteral("De wijzigingenlijst kan niet worden gelezen: %1 (%2)").arg(path_, file_.errorString()));
                break;
            }
        }
        // A CR that ends a piece cut off by the buffer is looked at with the next.
        if (!ended && kept == got && got > 0 && piece[got - 1] == '\r' && !quoted) {
            // peek() leaves the byte in the file. Before an LF the CR stays in for now and the
            // next round takes it off; before another byte or the end of the file it ends the
            // record by itself.
            char next = 0;
            if (!file_.peek(&next, 1) || next != '\n') {
                kept = got - 1;
                ++fileLine_;
                ended = true;
            }
        }
        bytes.append(piece, kept);
        // Tested after each piece, so that a quote that is never closed stops here instead of
        // pulling the rest of a large file into memory.
        if (bytes.size() > kMaxRecordBytes)
            fail(record.lineNumber, QStringLiteral("is te lang"));
    }
    record.ended = ended;
    if (record.offset == 0 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        fail(record.lineNumber, QStringLiteral("is geen geldige UTF-8"));
    record.cells = splitRecord(text);
    return true;
}

// Used by the constructor and again by group(), so that a row that changed on disk in between is
// tested anew. The caller must first have seen that there are kColumns cells, because they are
// indexed here without a test.
void ChangeListFile::checkChange(const Record &record, std::int32_t &line, std::int32_t &group, ChangeAction &action) const
{
    const QStringList &cells = record.cells;
    bool lineOk = false, groupOk = false;
    line = cells[RegelCell].toInt(&lineOk);
    group = cells[GroupCell].toInt(&groupOk);
    if (!lineOk || line < 0)
        fail(record.lineNumber, QStringLiteral("heeft geen regelnummer: %1").arg(cells[RegelCell]));
    if (!groupOk)
        fail(record.lineNumber, QStringLiteral("heeft geen artikelgroep: %1").arg(cells[GroupCell]));
    const auto known = actionOf(cells[ActionCell]);
    if (!known)
        fail(record.lineNumber, QStringLiteral("heeft een onbekende actie: %1").arg(cells[ActionCell]));
    action = *known;
    if (cells[ColumnCell].isEmpty())
        fail(record.lineNumber, QStringLiteral("noemt geen kolom"));
    const QString &nulls = cells[NullCell];
    if (!nulls.isEmpty() && nulls != u"oud" && nulls != u"nieuw" && nulls != u"oud en nieuw")
        fail(record.lineNumber, QStringLiteral("heeft in Null een onbekende waarde: %1").arg(nulls));
}

ChangeListFile::ChangeListFile(const QString &path)
    : path_(path), file_(path), incomplete_(path.endsWith(QLatin1String(kIncompleteSuffix)))
{
    // Not opened in text mode: line ends come through as they are, and the offsets kept are those
    // of the bytes in the file.
    if (!file_.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("De wijzigingenlijst kan niet worden geopend: %1 (%2)").arg(path, file_.errorString()));
    Record record;
    if (!readRecord(record) || record.cells != expectedHeader()) {
        if (record.cells.mid(0, 6) == expectedHeader().mid(0, 6))
            fail(1, QStringLiteral("is de kopregel van een oudere versie, zonder de regel die de import noemt en zonder "
                                   "Null; zo'n lijst kan niet precies worden teruggedraaid"));
        fail(1, QStringLiteral("is niet de kopregel van een wijzigingenlijst (%1)").arg(expectedHeader().join(u';')));
    }
    // The runs in the order of the file, each with its blocks.
    std::vector<std::vector<qsizetype>> runBlocks;
    ChangeDigest digest; // of the run's changes so far
    bool closed = false; // the run's closing row was read
    // Does not throw: reading goes on, with the first reason kept and later ones dropped.
    auto changed = [this](const QString &why) {
        if (!changedAfterRun_)
            changedAfterRun_ = QStringLiteral("De wijzigingenlijst %1 is na de run gewijzigd: %2.").arg(path_, why);
    };
    while (readRecord(record)) {
        // A killed run can have been cut off in the middle of writing a
        // change ahead of its commit: that unit was never committed, so the
        // torn change at the end of the list it was writing is left out.
        if (incomplete_ && !record.ended)
            break;
        const QStringList &cells = record.cells;
        if (cells.size() != kColumns)
            fail(record.lineNumber, QStringLiteral("heeft %1 cellen in plaats van %2").arg(cells.size()).arg(kColumns));
        // Looked for before the run's row, which also has its first two cells empty; the other way
        // round, einde would be refused as an unknown kind of run.
        if (cells[RegelCell].isEmpty() && cells[GroupCell].isEmpty() && cells[ActionCell] == QLatin1String(kClosingAction)) {
            if (runs_.empty() || closed)
                fail(record.lineNumber, QStringLiteral("sluit een run af die niet is begonnen"));
            closed = true;
            bool counted = false;
            const qint64 written = cells[ColumnCell].toLongLong(&counted);
            // The count is compared first, so that a lost row is reported as such: a run closed
            // with 5 that now has 4 rows is told by its count, before the digest is looked at.
            if (!counted || written != digest.count())
                changed(QStringLiteral("ze noemt %1 wijzigingen van de run waar de run er %2 schreef (regel %3)")
                            .arg(digest.count())
                            .arg(cells[ColumnCell])
                            .arg(record.lineNumber));
            else if (cells[TimeCell] != digest.text())
                changed(QStringLiteral("de waarden kloppen niet meer met het controlegetal van de run (regel %1); een "
                                       "rekenprogramma dat de lijst opnieuw bewaart, rondt bijvoorbeeld getallen af")
                            .arg(record.lineNumber));
            continue;
        }
        if (cells[RegelCell].isEmpty() && cells[GroupCell].isEmpty()) {
            digest = ChangeDigest();
            closed = false;
            const auto kind = runKindOf(cells[ActionCell]);
            if (!kind)
                fail(record.lineNumber, QStringLiteral("noemt een onbekende soort run: %1").arg(cells[ActionCell]));
            ChangeRun run;
            run.kind = *kind;
            run.started = QDateTime::fromString(cells[TimeCell], Qt::ISODateWithMs);
            if (!run.started.isValid())
                fail(record.lineNumber, QStringLiteral("heeft geen geldige tijd: %1").arg(cells[TimeCell]));
            run.source = cells[SourceCell];
            run.server = cells[ServerCell];
            run.database = cells[DatabaseCell];
            if (cells[ColumnCell].startsWith(QStringLiteral("onvolledig"))) {
                // From onvolledig: 10000 van 12345 this takes 10000 and 12345. Counts that cannot
                // be read become 0, and as 0 is not negative the list still counts as incomplete.
                const QStringList counts = cells[ColumnCell].mid(QStringLiteral("onvolledig:").size()).split(QStringLiteral(" van "));
                run.kept = counts.value(0).trimmed().toLongLong();
                run.made = counts.value(1).trimmed().toLongLong();
            }
            runs_.push_back(run);
            runBlocks.emplace_back();
            continue;
        }
        if (runs_.empty())
            fail(record.lineNumber, QStringLiteral("is een wijziging vóór de regel die de import noemt"));
        if (cells[ActionCell] == QLatin1String(kWithdrawnAction)) {
            // The changes written for this line and group before its commit
            // were not committed after all: they are not played back.
            bool lineOk = false, groupOk = false;
            const std::int32_t line = cells[RegelCell].toInt(&lineOk);
            const std::int32_t group = cells[GroupCell].toInt(&groupOk);
            if (!lineOk || !groupOk)
                fail(record.lineNumber, QStringLiteral("trekt een onbekende regel in"));
            // Only what this run wrote for the pair so far goes; later rows for it start a new
            // block. The entries in blocks_ itself stay, since erasing there would shift the
            // indexes kept for other blocks.
            std::vector<qsizetype> &blocks = runBlocks.back();
            blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                        [&](qsizetype block) {
                                            return blocks_[size_t(block)].line == line && blocks_[size_t(block)].group == group;
                                        }),
                         blocks.end());
            digest.add(cells);
            continue;
        }
        std::int32_t line = 0, group = 0;
        ChangeAction action{};
        checkChange(record, line, group, action);
        ++changes_;
        // Such a row is noted, not refused: it is still indexed with the run.
        if (closed)
            changed(QStringLiteral("regel %1 staat na het einde van de run").arg(record.lineNumber));
        digest.add(cells);
        if (action == ChangeAction::Updated && !updatedColumns_.contains(cells[ColumnCell], Qt::CaseInsensitive))
            updatedColumns_.append(cells[ColumnCell]);
        std::vector<qsizetype> &blocks = runBlocks.back();
        // A new block starts when the line or the group differs from the run's last block. Rows
        // for 5/12, 5/12, 5/13 and 5/12 make three blocks, at the first, third and fourth row.
        if (blocks.empty() || blocks_[size_t(blocks.back())].line != line || blocks_[size_t(blocks.back())].group != group) {
            blocks.push_back(qsizetype(blocks_.size()));
            blocks_.push_back(Block{record.offset, record.lineNumber, line, group});
        }
    }
    if (runs_.empty())
        fail(2, QStringLiteral("ontbreekt: de regel die de import noemt"));

    // Newest run first; within a run, the groups by their last change, newest first.
    std::vector<qsizetype> order(runs_.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so that runs with the same start keep the order of the file. The indexes are sorted,
    // not runs_ itself, because runBlocks still goes by the old positions.
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        return runs_[size_t(a)].started > runs_[size_t(b)].started;
    });
    std::vector<ChangeRun> sorted;
    for (qsizetype at = 0; at < qsizetype(order.size()); ++at) {
        const qsizetype run = order[size_t(at)];
        sorted.push_back(runs_[size_t(run)]);
        QHash<std::int32_t, qsizetype> byGroup;
        std::vector<GroupBlocks> groups;
        for (qsizetype block : runBlocks[size_t(run)]) {
            const std::int32_t group = blocks_[size_t(block)].group;
            auto found = byGroup.find(group);
            if (found == byGroup.end()) {
                found = byGroup.insert(group, qsizetype(groups.size()));
                // at is the run's place in the sorted list, which is what runs_ becomes at the
                // end; its index in the file could point at another run.
                groups.push_back(GroupBlocks{at, group, {}});
            }
            groups[size_t(*found)].blocks.push_back(block);
        }
        // A group is made together with its first block, so back() is there. With group 12 in
        // blocks 0 and 4 and group 13 in block 2, group 12 comes first because 4 is higher than 2.
        std::sort(groups.begin(), groups.end(),
                  [](const GroupBlocks &a, const GroupBlocks &b) { return a.blocks.back() > b.blocks.back(); });
        for (GroupBlocks &group : groups)
            groups_.push_back(std::move(group));
    }
    runs_ = std::move(sorted);
}

// index must lie within groups_. The blocks are read in file order, so that a column's oldest
// value is met first and its newest last.
ListedGroup ChangeListFile::group(qsizetype index)
{
    const GroupBlocks &blocks = groups_[size_t(index)];
    ListedGroup listed;
    listed.group = blocks.group;
    listed.run = blocks.run;
    QHash<QString, qsizetype> byColumn;
    bool first = true;
    for (qsizetype at : blocks.blocks) {
        const Block &block = blocks_[size_t(at)];
        if (!file_.seek(block.offset))
            throw Error(ErrorKind::File, QStringLiteral("De wijzigingenlijst kan niet worden gelezen: %1 (%2)").arg(path_, file_.errorString()));
        fileLine_ = block.lineNumber - 1;
        Record record;
        while (readRecord(record)) {
            // The row that names a run and the one that closes it have an empty line cell, so a
            // block does not read on into the next run.
            if (record.cells.size() != kColumns || record.cells[RegelCell].isEmpty() || (incomplete_ && !record.ended))
                break;
            std::int32_t line = 0, group = 0;
            ChangeAction action{};
            checkChange(record, line, group, action);
            if (line != block.line || group != block.group)
                break;
            if (first) {
                // The first record decides for the whole group: created and then updated within
                // the run is listed as created.
                listed.action = action;
                first = false;
            }
            const QStringList &cells = record.cells;
            const QString &nulls = cells[NullCell];
            // changeCells() leaves out the mark for the old value of a new row and for the new
            // value of a deleted one, so the action has to supply it.
            const bool oldNull = action == ChangeAction::Created || nulls == u"oud" || nulls == u"oud en nieuw";
            const bool newNull = action == ChangeAction::Deleted || nulls == u"nieuw" || nulls == u"oud en nieuw";
            // The first old value and the last new value of a column count.
            const QString key = cells[ColumnCell].toLower();
            // A change from 10 to 12 followed by one from 12 to 15 comes out as 10 to 15; the old
            // value stays that of the first row.
            if (auto found = byColumn.find(key); found != byColumn.end()) {
                ListedColumn &column = listed.columns[size_t(*found)];
                column.newValue = cells[NewCell];
                column.newNull = newNull;
                column.newLine = record.lineNumber;
            } else {
                byColumn.insert(key, qsizetype(listed.columns.size()));
                listed.columns.push_back(ListedColumn{cells[ColumnCell], cells[OldCell], oldNull, cells[NewCell], newNull,
                                                      record.lineNumber, record.lineNumber});
            }
        }
    }
    // Still true when no block gave a row with its own line and group, although the constructor
    // had found them there.
    if (first)
        throw Error(ErrorKind::File, QStringLiteral("De wijzigingenlijst is gewijzigd terwijl ze werd teruggedraaid: %1").arg(path_));
    return listed;
}

} // namespace agi
