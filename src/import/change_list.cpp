/*
 * Turns the changes of a run into the rows of a semicolon-separated list. All rows have the same
 * eleven cells, and which of them are filled tells a run, a change, a withdrawal and the closing
 * row apart. CsvChangeFile sends each change two ways, its plain cells into the digest and its
 * quoted text into the file, in the same order, so that the closing row can be checked against the
 * rows before it. As a journal it flushes before it returns, so that its caller can commit
 * afterwards.
 */
#include "change_list.h"

#include "report_csv.h"
#include "values/error.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace agi {

// The reader matches these texts letter for letter, so a list written with one wording cannot be
// read back with another.
QString actionText(ChangeAction action)
{
    switch (action) {
    case ChangeAction::Created:
        return QStringLiteral("nieuw");
    case ChangeAction::Deleted:
        return QStringLiteral("verwijderd");
    case ChangeAction::Updated:
        break;
    }
    return QStringLiteral("bijgewerkt");
}

QString runKindText(ChangeRunKind kind)
{
    switch (kind) {
    case ChangeRunKind::DryImport:
        return QStringLiteral("proefimport");
    case ChangeRunKind::Undo:
        return QStringLiteral("terugdraaien");
    case ChangeRunKind::DryUndo:
        return QStringLiteral("proef-terugdraaien");
    case ChangeRunKind::Import:
        break;
    }
    return QStringLiteral("import");
}

bool isDryRun(ChangeRunKind kind)
{
    return kind == ChangeRunKind::DryImport || kind == ChangeRunKind::DryUndo;
}

ChangeRun changeRunOf(ChangeRunKind kind, const QString &source, const ConnectionSettings &settings)
{
    ChangeRun run;
    run.kind = kind;
    run.started = QDateTime::currentDateTime();
    run.source = source;
    run.server = settings.Servernaam;
    run.database = settings.Databasenaam;
    return run;
}

QString storedText(const QVariant &value)
{
    // Tested before the type, because a typed Null would otherwise come out as 0.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // Format f never gives an exponent, and the C locale keeps the point and adds no digit
        // grouping: 1234.5 is written as 1234.5 on a Dutch system too.
        return QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    default:
        return value.toString();
    }
}

ChangeEntry changeEntry(std::int32_t line, std::int32_t group, ChangeAction action, const QString &column,
                        const QVariant &before, const QVariant &after)
{
    ChangeEntry entry{line, group, action, column, storedText(before), storedText(after)};
    entry.oldNull = action == ChangeAction::Created || before.isNull();
    entry.newNull = action == ChangeAction::Deleted || after.isNull();
    return entry;
}

QString changeListHeader()
{
    return QStringLiteral("Regel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database\r\n");
}

QStringList changeCells(const ChangeEntry &change)
{
    // A new row has no old value and a deleted one no new value: only a
    // Null that a value could have been is marked.
    const bool oldNull = change.oldNull && change.action != ChangeAction::Created;
    const bool newNull = change.newNull && change.action != ChangeAction::Deleted;
    const QString nulls = oldNull && newNull ? QStringLiteral("oud en nieuw")
        : oldNull                             ? QStringLiteral("oud")
        : newNull                             ? QStringLiteral("nieuw")
                                              : QString();
    // The last four cells belong to the run's row and stay empty here, but they still go into the
    // digest, so their number matters.
    return {QString::number(change.line),
            QString::number(change.group),
            actionText(change.action),
            change.column,
            change.oldValue,
            change.newValue,
            nulls,
            QString(),
            QString(),
            QString(),
            QString()};
}

QString csvLine(const ChangeEntry &change)
{
    QStringList cells = changeCells(change);
    // Only the column name and the two values can hold free text; the other cells are numbers,
    // fixed words or empty and need no quotes.
    for (int i : {3, 4, 5})
        cells[i] = csvCell(cells[i]);
    return cells.join(u';') + QStringLiteral("\r\n");
}

// The hash is held by shared pointer: copies of a digest feed one hash but count separately, so a
// fresh start takes a newly constructed digest.
ChangeDigest::ChangeDigest() : hash_(std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256)) {}

void ChangeDigest::add(const QStringList &cells)
{
    // Each cell ended by a unit separator, each change by a record separator:
    // no two different lists of cells give the same bytes.
    for (const QString &cell : cells) {
        hash_->addData(cell.toUtf8());
        hash_->addData(QByteArrayView("\x1f"));
    }
    hash_->addData(QByteArrayView("\x1e"));
    ++count_;
}

QString ChangeDigest::text() const
{
    return QStringLiteral("sha256:") + QString::fromLatin1(hash_->result().toHex());
}

QString closingLine(const ChangeDigest &digest)
{
    // The count goes in the Kolom cell and the digest in the Tijd cell, so three changes close
    // with ;;einde;3;;;; and then the digest.
    const QStringList cells{QString(),         QString(), QString::fromLatin1(kClosingAction), QString::number(digest.count()),
                            QString(),         QString(), QString(),                           digest.text(),
                            QString(),         QString(), QString()};
    return cells.join(u';') + QStringLiteral("\r\n");
}

QString csvLine(const ChangeRun &run)
{
    // With a fixed offset from UTC the ISO text carries that offset, as in +01:00; a plain local
    // time would be written without it and no longer name one moment.
    const QDateTime started = run.started.toOffsetFromUtc(run.started.offsetFromUtc());
    // Empty line and group cells mark this as a run's row. With kept 10000 and made 12345 the
    // fourth cell reads onvolledig: 10000 van 12345.
    const QStringList cells{QString(),
                            QString(),
                            runKindText(run.kind),
                            run.kept >= 0 ? QStringLiteral("onvolledig: %1 van %2").arg(run.kept).arg(run.made) : QString(),
                            QString(),
                            QString(),
                            QString(),
                            started.toString(Qt::ISODateWithMs),
                            csvCell(run.source),
                            csvCell(run.server),
                            csvCell(run.database)};
    return cells.join(u';') + QStringLiteral("\r\n");
}

CsvChangeFile::CsvChangeFile(const QString &path, const ChangeRun &run, CsvFileMode mode)
    : file_(path, changeListHeader() + csvLine(run), QStringLiteral("De wijzigingenlijst"), mode)
{
    // The run's row is in the file at once: a list that grows is one from its start.
    if (mode == CsvFileMode::GrowsUnderIncompleteName)
        file_.flush();
}

void CsvChangeFile::add(const ChangeEntry &change)
{
    digest_.add(changeCells(change));
    file_.write(csvLine(change));
}

void CsvChangeFile::writeAhead(const ChangeEntry *changes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        add(changes[i]);
    file_.flush();
}

void CsvChangeFile::withdraw(const std::vector<std::pair<std::int32_t, std::int32_t>> &units)
{
    for (const auto &[line, group] : units) {
        const QStringList cells{QString::number(line), QString::number(group), QString::fromLatin1(kWithdrawnAction),
                                QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString()};
        // A withdrawal counts in the digest like a change: three changes and one withdrawal close
        // with 4, and the reader counts the same way.
        digest_.add(cells);
        file_.write(cells.join(u';') + QStringLiteral("\r\n"));
    }
    file_.flush();
}

void CsvChangeFile::close()
{
    if (!closed_) {
        // Set before the write, so that if the write throws, a later close() does not try it
        // again.
        closed_ = true;
        file_.write(closingLine(digest_));
    }
}

void CsvChangeFile::finish()
{
    close();
    file_.finish();
}

void writeChangesCsv(const QString &path, const ChangeRun &run, const std::vector<ChangeEntry> &changes)
{
    CsvChangeFile file(path, run);
    // When changes is only part of what the run did, run must already carry kept and made: nothing
    // here compares them with the number of rows.
    for (const ChangeEntry &change : changes)
        file.add(change);
    file.finish();
}

} // namespace agi
