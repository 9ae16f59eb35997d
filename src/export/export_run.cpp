/*
 * Copies the article groups from the database to a .csv or .xlsx file, one row at a time. The
 * catalogue sets the order of the cells: an entry's number decides its place in the names row and
 * in each row after it. The columns are looked up and checked before a writer is made, and the
 * rows then go from the query through cellOf() to the writer. Errors of the store and the writer
 * are caught here and become a message in the outcome. The file gets its name when the writer is
 * finished, so a stop or an error before that leaves none behind.
 */
#include "export_run.h"

#include "csv_writer.h"
#include "xlsx_writer.h"

#include "import/field_catalogue.h"
#include "source/cell_text.h"
#include "values/error.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <memory>

namespace agi {
namespace {

// In groups; also how long a stop asked for through the progress callback can wait to be noticed.
constexpr std::int64_t kProgressEvery = 1000;

// A stored value as the import's rule for its field reads it back.
ExportCell cellOf(const CatalogueEntry &entry, const ColumnInfo &column, const QVariant &value, bool csv)
{
    ExportCell cell;
    // The cell is still of kind Null here, which the writers keep apart from an empty text.
    if (!value.isValid() || value.isNull())
        return cell;
    // Goes before the test on number columns: a yes/no field may be stored as a number, and would
    // otherwise come out as 1 or 0.
    if (entry.rule == ValueRule::YesNo) {
        cell.kind = ExportCell::Kind::Text;
        // A stored text counts as no when it is empty or 0 with blanks around it; a number counts
        // as no when it is zero.
        const bool yes = value.typeId() == QMetaType::QString ? value.toString().trimmed() != u"0" && !value.toString().isEmpty()
                                                               : value.toDouble() != 0;
        cell.text = yes ? QStringLiteral("Ja") : QStringLiteral("Nee");
        return cell;
    }
    const bool numberColumn = column.type == ColumnType::Integer || column.type == ColumnType::Float || column.type == ColumnType::Bit
                              || column.type == ColumnType::Boolean;
    if (numberColumn) {
        cell.kind = ExportCell::Kind::Number;
        // Whole numbers are not led through a double, which would lose digits above 2 to the power
        // 53.
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::ULongLong)
            cell.text = QString::number(value.toLongLong());
        else
            cell.text = plainDecimal(value.toDouble());
        return cell;
    }
    cell.kind = ExportCell::Kind::Text;
    cell.text = value.toString();
    // A spreadsheet program opening the text file would take "=…" for a
    // formula; a tab before it keeps it text there, and the import's text
    // cleaner drops it again (where the field's cut leaves room for it).
    if (csv && !cell.text.isEmpty() && QStringLiteral("=+-@").contains(cell.text.front())
        && (entry.textLength <= 0 || cell.text.size() < entry.textLength))
        cell.text.prepend(u'\t');
    return cell;
}

} // namespace

std::optional<GroupRange> parseGroupRange(const QString &text)
{
    // The hyphen between the bounds is required, so a plain "12" is no range. A bound may have its
    // own minus: "-5-10" runs from -5 to 10, while "-200" has no lower bound and ends at 200, and
    // "--200" ends at -200.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(-?\d+)?\s*-\s*(-?\d+)?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    // A hyphen by itself fits the form but names no bound, and is refused.
    if (!match.hasMatch() || (!match.hasCaptured(1) && !match.hasCaptured(2)))
        return std::nullopt;
    GroupRange range;
    bool ok = true;
    if (match.hasCaptured(1))
        range.from = match.captured(1).toInt(&ok);
    // Skipped when the lower bound did not fit an int, so that a good upper bound cannot set ok to
    // true again.
    if (ok && match.hasCaptured(2))
        range.to = match.captured(2).toInt(&ok);
    // "200-100" is refused; "100-100" is a range of one group.
    if (!ok || (range.from && range.to && *range.from > *range.to))
        return std::nullopt;
    return range;
}

ExportOutcome exportGroups(Store &store, const ExportRequest &request)
{
    ExportOutcome outcome;
    // Lower case, so that .XLSX and .CSV are taken as well.
    const QString suffix = QFileInfo(request.path).suffix().toLower();
    if (suffix != u"xlsx" && suffix != u"csv") {
        outcome.message = QStringLiteral("Exporteren kan naar een .xlsx- of een .csv-bestand, niet naar %1.").arg(request.path);
        return outcome;
    }
    const bool csv = suffix == u"csv";
    try {
        std::shared_ptr<TableBackend> table = store.table(buildConnectieString(store.settings()));
        const std::shared_ptr<const TableInfo> info = table->info();
        // From field number minus one to the column's index in the table. The rows are read by
        // this index, so it counts on SELECT * giving the columns in the order of the table info.
        std::array<int, kFieldCount> columns{};
        for (const CatalogueEntry &entry : Veldcatalogus) {
            columns[size_t(entry.number - 1)] = info->indexOf(entry.columnName());
            if (columns[size_t(entry.number - 1)] < 0)
                throw Error(ErrorKind::Database,
                            QStringLiteral("De tabel %1 mist de kolom %2").arg(QString::fromLatin1(kTableName), entry.columnName()));
        }
        // Made inside the try: on an error it is destroyed, and cleans up, before the handler
        // below runs.
        std::unique_ptr<SheetWriter> writer;
        if (csv)
            writer = std::make_unique<CsvWriter>(request.path, request.encoding);
        else
            writer = std::make_unique<XlsxWriter>(request.path, QStringLiteral("Artikelgroepen"));
        // One vector for the names row and the rows after it; the loop over the catalogue sets
        // each cell anew, so nothing of the row before is left in it.
        std::vector<ExportCell> cells(kFieldCount);
        for (const CatalogueEntry &entry : Veldcatalogus)
            cells[size_t(entry.number - 1)] = {ExportCell::Kind::Text, entry.captionText()};
        writer->writeRow(cells);

        QString query = QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(kTableName));
        const QString group = catalogueEntry(kGroupNumberField).columnName();
        QStringList conditions;
        if (request.groups.from)
            conditions.append(QStringLiteral("%1 >= %2").arg(group).arg(*request.groups.from));
        if (request.groups.to)
            conditions.append(QStringLiteral("%1 <= %2").arg(group).arg(*request.groups.to));
        if (!conditions.isEmpty())
            query += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        // (The bounds are numbers parsed as such: no text of the user's reaches the query.)
        const int key = info->keyColumns.empty() ? -1 : info->keyColumns.front();
        query += QStringLiteral(" ORDER BY %1").arg(group);
        if (key >= 0)
            query += QStringLiteral(", %1").arg(info->columns[size_t(key)].name);
        // The query goes on handing over rows after a stop; this flag makes the callback pass them
        // over.
        bool stopped = false;
        table->selectEach(query, {}, [&](const RowValues &row) {
            if (stopped)
                return;
            for (const CatalogueEntry &entry : Veldcatalogus) {
                const int column = columns[size_t(entry.number - 1)];
                cells[size_t(entry.number - 1)] = cellOf(entry, info->columns[size_t(column)], row.value(column), csv);
            }
            writer->writeRow(cells);
            ++outcome.groups;
            // Asked at 1000, 2000 and so on, after the row is written and counted.
            if (request.progress && outcome.groups % kProgressEvery == 0 && !request.progress(outcome.groups))
                stopped = true;
        });
        // Returns without finish(), so the writer is destroyed with its file unfinished. The
        // outcome still holds the number of groups handled.
        if (stopped) {
            outcome.message = QStringLiteral("Het exporteren is gestopt: er is niets geschreven.");
            return outcome;
        }
        writer->finish();
        // Tells the final count: 2500 groups are told as 1000, 2000 and 2500. The answer no longer
        // matters, as the file is in place.
        if (request.progress)
            request.progress(outcome.groups);
        outcome.written = true;
        outcome.message = QStringLiteral("%1 groepen geëxporteerd naar %2.").arg(outcome.groups).arg(request.path);
    } catch (const Error &e) {
        outcome.written = false;
        // An error of another kind than File is put down to the database, the missing column above
        // included.
        const bool file = e.kind() == ErrorKind::File;
        outcome.databaseFailed = !file;
        outcome.message = file ? QStringLiteral("Het exporteren is mislukt: %1").arg(e.message())
                               : QStringLiteral("Het exporteren is mislukt: de database is niet bereikbaar: %1").arg(e.message());
    }
    return outcome;
}

} // namespace agi
