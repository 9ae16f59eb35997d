/*
 * Gives one sheet of a workbook as text lines, through the same LineSource interface that plain
 * text files use. sourceKindOf() judges the file, openBook() picks the format's reader, indexOf()
 * the sheet, and fetch() makes each row into a line for atEnd() and readLine() to hand out. A
 * first pass by countSourceLines() can find the line count, the width and the merged areas, which
 * a second reader takes through its setters before it reads. Line numbers follow the sheet's row
 * numbers throughout, so blank and repeated rows are counted out one by one.
 */
#include "workbook.h"

#include "line_reader.h"
#include "xlsx_cells.h"
#include "zip_archive.h"

#include "values/error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace agi {
namespace {

using namespace workbook_detail;

// The start of an OLE compound file: an old binary workbook, or an Office
// file encrypted with a password (its package sits inside one).
constexpr char kCompoundFileMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Why a compound file is refused: an Office file encrypted with a password
// keeps its package in a stream named EncryptedPackage; anything else is an
// old binary workbook.
Error compoundFileRefusal(const QString &path)
{
    QFile file(path);
    QByteArray head;
    // A file that cannot be opened leaves head empty and so gets the general .xls message. Only
    // the first MiB is searched for the name.
    if (file.open(QIODevice::ReadOnly))
        head = file.read(qint64(1) << 20);
    const QString name = QStringLiteral("EncryptedPackage");
    // Compound files store stream names in UTF-16, so the 16 characters are sought as 32 raw
    // bytes.
    const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
    if (head.contains(utf16))
        return Error(ErrorKind::SourceUnreadable, workbookFailure(QStringLiteral("het werkboek is met een wachtwoord beveiligd; "
                                                                     "sla het zonder wachtwoord op")));
    return Error(ErrorKind::SourceUnreadable, QStringLiteral("Sla het werkboek op als .xlsx of .ods; een .xls-bestand kan niet worden gelezen."));
}

std::unique_ptr<Book> openBook(const ZipArchive &archive)
{
    // Tested first, so an archive that also holds content.xml is opened as .xlsx. sourceKindOf()
    // makes the same tests in the same order; keep the two in step.
    if (archive.contains(QStringLiteral("xl/workbook.xml")) || archive.contains(QStringLiteral("_rels/.rels")))
        return openXlsx(archive);
    if (archive.contains(QStringLiteral("content.xml")))
        return openOds(archive);
    throw Error(ErrorKind::File, QStringLiteral("het zip-archief is geen werkboek (.xlsx of .ods)"));
}

// The index of the sheet asked for, or a message naming the sheets.
int sheetIndex(const QStringList &sheets, const QString &wanted)
{
    if (sheets.isEmpty())
        throw Error(ErrorKind::SourceUnreadable, workbookFailure(QStringLiteral("het werkboek heeft geen werkbladen")));
    if (wanted.isEmpty())
        return 0;
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    for (int i = 0; i < sheets.size(); ++i) {
        // Names go before numbers: with sheets "2024" and "1", asking for "1" gives the second
        // sheet, not the first.
        if (sheets[i].compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    if (isNumber && number >= 1 && number <= sheets.size())
        return number - 1;
    throw Error(ErrorKind::InvalidUse, QStringLiteral("Het werkblad %1 bestaat niet; het werkboek heeft: %2")
                                           .arg(wanted, sheets.join(QStringLiteral(", "))));
}

} // namespace

int workbook_detail::Book::indexOf(const QString &wanted)
{
    const QStringList names = sheetNames();
    // An index past the end of the flags counts as false, so a book that leaves these vectors
    // empty has only visible worksheets.
    auto flag = [](const std::vector<bool> &flags, int i) { return i < int(flags.size()) && flags[size_t(i)]; };
    if (wanted.trimmed().isEmpty() && !names.isEmpty()) {
        // The sheet a user sees first: hidden ones (instructions, lookups)
        // and chart sheets are passed over.
        for (int i = 0; i < names.size(); ++i) {
            if (!flag(hidden, i) && !flag(withoutCells, i))
                return i;
        }
        // Every sheet with cells is hidden: the first of them is taken after all.
        for (int i = 0; i < names.size(); ++i) {
            if (!flag(withoutCells, i))
                return i;
        }
    }
    // Reached when a sheet is asked for, or when no sheet has cells. A hidden sheet that is named
    // outright is accepted.
    const int index = sheetIndex(names, wanted);
    if (flag(withoutCells, index))
        throw Error(ErrorKind::SourceUnreadable, workbookFailure(QStringLiteral("het blad %1 is geen werkblad met cellen (bijvoorbeeld een "
                                                                    "grafiekblad); kies een ander werkblad")
                                                         .arg(names[index])));
    return index;
}

QString workbookFailure(const QString &reason)
{
    return QStringLiteral("Het werkboek kan niet worden gelezen: %1").arg(reason);
}

namespace {
// Shared by the function that writes the note and the one that recognises it, so that a change of
// wording keeps both in step.
const QString &formulaNoteEnd()
{
    static const QString end = QStringLiteral(": formule zonder opgeslagen uitkomst");
    return end;
}
} // namespace

QString formulaWithoutResultNote(const QString &position)
{
    return position + formulaNoteEnd();
}

std::optional<QString> formulaWithoutResultPosition(const QString &note)
{
    if (!note.endsWith(formulaNoteEnd()))
        return std::nullopt;
    // "B5: formule zonder opgeslagen uitkomst" gives back "B5".
    return note.chopped(formulaNoteEnd().size());
}

namespace {
const QString &numberAsTextStart()
{
    static const QString start = QStringLiteral("getal als tekst: ");
    return start;
}
} // namespace

QString numberAsTextNote(const QString &position, const QString &text, const QString &number)
{
    // One arg() call with three values replaces them in a single pass, so a "%1" within the cell's
    // text stays as it is. The result reads: getal als tekst: B5 "12,5" gelezen als 12.5.
    return numberAsTextStart() + QStringLiteral("%1 \"%2\" gelezen als %3").arg(position, text, number);
}

std::optional<QString> numberAsTextDetail(const QString &note)
{
    if (!note.startsWith(numberAsTextStart()))
        return std::nullopt;
    return note.mid(numberAsTextStart().size());
}

SourceKind sourceKindOf(const QString &path)
{
    // A pipe or a device is read once, by the run: its first bytes are not
    // taken here (a workbook needs a file to seek in anyway).
    if (!QFileInfo(path).isFile())
        return SourceKind::Text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SourceKind::Text;
    // A shorter file gives fewer bytes, which then simply match neither signature.
    const QByteArray head = file.read(8);
    if (head == QByteArray(kCompoundFileMagic, 8))
        return SourceKind::Xls;
    if (!head.startsWith("PK\x03\x04")) {
        // Named as a workbook but no zip archive (damaged, or no workbook at
        // all): read as text it would be garbage; opening it says what it is.
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The suffix xls is not among these: a file so named without the compound file signature
        // is taken as text.
        if (suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"ods")
            return SourceKind::Xlsx;
        return SourceKind::Text;
    }
    try {
        const ZipArchive archive(path);
        if (archive.contains(QStringLiteral("xl/workbook.xml")) || archive.contains(QStringLiteral("_rels/.rels")))
            return SourceKind::Xlsx;
        if (archive.contains(QStringLiteral("content.xml")))
            return SourceKind::Ods;
    } catch (const Error &) {
    }
    // A zip that is no workbook is still not text: opening it says what it is.
    return SourceKind::Xlsx;
}

QStringList workbookSheets(const QString &path)
{
    // Outside the try, because this refusal is already worded for the user and would otherwise get
    // the workbookFailure() opening put before it again.
    if (sourceKindOf(path) == SourceKind::Xls)
        throw compoundFileRefusal(path);
    try {
        const ZipArchive archive(path);
        return openBook(archive)->sheetNames();
    } catch (const Error &e) {
        throw Error(ErrorKind::SourceUnreadable, workbookFailure(e.message()));
    }
}

QString workbookLine(const std::vector<QString> &cells, int width)
{
    size_t used = cells.size();
    while (used > 0 && cells[used - 1].isEmpty())
        --used;
    // The width is a minimum, never a cut. Cells a, empty, b"c, empty with width 5 have used 3 and
    // become "a";"";"b""c";"";"" with two cells added. A negative width counts as 0.
    const size_t cellsShown = std::max(used, size_t(std::max(width, 0)));
    QString line;
    for (size_t i = 0; i < cellsShown; ++i) {
        if (i >= used) {
            line += i ? QStringLiteral(";\"\"") : QStringLiteral("\"\"");
            continue;
        }
        if (i)
            line += u';';
        line += u'"';
        if (cells[i].contains(u'"'))
            line += QString(cells[i]).replace(QStringLiteral("\""), QStringLiteral("\"\""));
        else
            line += cells[i];
        line += u'"';
    }
    return line;
}

SourceFormat workbookFormat(const SourceFormat &format)
{
    // These settings must match what workbookLine() writes, whatever the caller's format says;
    // only the number of title lines is taken over from it.
    SourceFormat lines;
    lines.separator = SeparatorChoice::Semicolon;
    lines.quotedCells = true;
    lines.decimalComma = false;
    lines.titleLines = format.titleLines;
    return lines;
}

WorkbookReader::WorkbookReader(QString sheet) : sheet_(std::move(sheet)) {}

// Defined here because the header only declares ZipArchive, and the unique_ptr needs the whole
// type to delete it.
WorkbookReader::~WorkbookReader() = default;

void WorkbookReader::open(const QString &path)
{
    // Lets one reader open several files in turn: positions, carried values and an earlier failure
    // are gone before the new book is read.
    close();
    if (sourceKindOf(path) == SourceKind::Xls)
        throw compoundFileRefusal(path);
    try {
        // Each step builds on the one before. The archive and the book stay members because the
        // rows are still read from them after open() returns.
        archive_ = std::make_unique<ZipArchive>(path);
        book_ = openBook(*archive_);
        sheetIndex_ = book_->indexOf(sheet_);
        rows_ = book_->rows(sheetIndex_, countOnly_);
    } catch (const Error &e) {
        // Leaves the reader closed instead of half open; the caught error is unaffected by it.
        close();
        // Said already in the user's terms (an unknown sheet, a refused workbook), or made so.
        if (e.kind() == ErrorKind::InvalidUse || e.kind() == ErrorKind::SourceUnreadable)
            throw;
        throw Error(ErrorKind::SourceUnreadable, workbookFailure(e.message()));
    }
}

QStringList WorkbookReader::sheetNames() const
{
    // (An .ods takes a pass over its content for them: asked for only when wanted.)
    try {
        return book_ ? book_->sheetNames() : QStringList();
    } catch (const Error &) {
        return {};
    }
}

namespace {
bool isDigits(const QString &text)
{
    // False for an empty text, a sign or a separator: in a digits column "007" is taken over,
    // while "12,50" and "1-3-2026" are not.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

// A cell's other reading, for the field its column is mapped to.
void WorkbookReader::readForTheirFields(SheetRow &row)
{
    for (size_t column = 0; column < row.cells.size() && column < uses_.size(); ++column) {
        // Null means that the cell has no other reading, which differs from a reading that is
        // empty. The vectors may also be shorter than cells, hence the bounds checks.
        const bool shown = column < row.shown.size() && !row.shown[column].isNull();
        if (shown && (uses_[column] == ColumnUse::Text || (uses_[column] == ColumnUse::Digits && isDigits(row.shown[column])))) {
            row.cells[column] = row.shown[column];
        } else if (uses_[column] == ColumnUse::Number && column < row.asNumber.size() && !row.asNumber[column].isNull()) {
            // The note has to be made first, since the next statement overwrites the text it
            // quotes.
            rowErrors_.append(numberAsTextNote(cellPosition(int(column), row.number), row.cells[column], row.asNumber[column]));
            row.cells[column] = row.asNumber[column];
        }
    }
}

void WorkbookReader::setMergedAreas(const std::vector<MergedArea> &areas)
{
    areasAhead_.clear();
    for (const MergedArea &area : areas) {
        // An area within a single row has nothing to carry down.
        if (area.lastRow > area.firstRow)
            areasAhead_.emplace(area.firstRow, area);
    }
}

// The value of a merged area spanning rows on every row it covers, in its
// first column, as the user sees it there: the top cell's, in each of its
// readings; a cell of the row that holds a value of its own keeps it.
void WorkbookReader::fillMergedAreas(SheetRow &row)
{
    // Rows must come in ascending order, as an area is dropped for good once a row beyond its last
    // one is seen.
    for (auto it = carried_.begin(); it != carried_.end();)
        it = it->second.lastRow < row.number ? carried_.erase(it) : std::next(it);
    auto put = [](std::vector<QString> &cells, size_t column, const QString &text) {
        if (text.isNull())
            return;
        if (cells.size() <= column)
            cells.resize(column + 1);
        cells[column] = text;
    };
    // Runs before new areas begin, so the top row of an area gets nothing from itself. With "X" in
    // A2:A4, row 2 stores it with last row 4, rows 3 and 4 receive it, and row 5 drops it.
    for (const auto &[column, carried] : carried_) {
        if (size_t(column) < row.cells.size() && !row.cells[size_t(column)].isEmpty())
            continue;
        put(row.cells, size_t(column), carried.text);
        put(row.shown, size_t(column), carried.shown);
        put(row.asNumber, size_t(column), carried.asNumber);
    }
    auto begin = [&](int column, qint64 lastRow) {
        const size_t c = size_t(column);
        // An empty top cell carries nothing down.
        if (c >= row.cells.size() || row.cells[c].isEmpty())
            return;
        auto at = [c](const std::vector<QString> &cells) { return c < cells.size() ? cells[c] : QString(); };
        carried_[column] = Carried{lastRow, row.cells[c], at(row.shown), at(row.asNumber)};
    };
    for (auto [it, end] = areasAhead_.equal_range(row.number); it != end; ++it)
        begin(it->second.column, it->second.lastRow);
    // The first row is part of the count: a span of 3 beginning on row 5 ends on row 7.
    for (const auto &[column, rows] : row.spans)
        begin(column, row.number + rows - 1);
}

std::vector<bool> WorkbookReader::hiddenSheets() const
{
    return book_ ? book_->hidden : std::vector<bool>();
}

bool WorkbookReader::fetch()
{
    // After the end or a failure there is nothing more to read, so further calls keep returning
    // false.
    if (!rows_ || !failure_.isEmpty())
        return false;
    SheetRow row;
    try {
        while (rows_->next(row)) {
            // (Also when only counting, so that both passes see the same rows.)
            if (!carried_.empty() || !areasAhead_.empty() || !row.spans.empty())
                fillMergedAreas(row);
            const bool empty = std::all_of(row.cells.begin(), row.cells.end(), [](const QString &c) { return c.isEmpty(); });
            // Skipped rows are not lost: the next row with a value accounts for them through its
            // number, and those after the last such row never come out. A row with only error
            // notes is kept.
            if (empty && row.errors.isEmpty())
                continue;
            emptyBefore_ = row.number - lastLine_ - 1;
            copiesLeft_ = row.repeat;
            size_t used = row.cells.size();
            while (used > 0 && row.cells[used - 1].isEmpty())
                --used;
            widest_ = std::max(widest_, int(used));
            rowErrors_ = row.errors;
            if (!countOnly_ && !uses_.empty() && (!row.shown.empty() || !row.asNumber.empty()))
                readForTheirFields(row);
            line_ = countOnly_ ? QString() : workbookLine(row.cells, width_);
            return true;
        }
    } catch (const Error &e) {
        // Stored before throwing, since atEnd() swallows the error and readFailed() then has only
        // this text to go by.
        failure_ = workbookFailure(e.message());
        rows_.reset();
        throw Error(ErrorKind::File, failure_);
    }
    // Has to be asked before the rows are released. It is reached only when the sheet was read to
    // its end without failure.
    foundAreas_ = rows_->mergedAreas();
    rows_.reset();
    return false;
}

bool WorkbookReader::atEnd()
{
    // Lines still due mean no new fetch, so asking repeatedly does not skip a row.
    if (emptyBefore_ > 0 || copiesLeft_ > 0)
        return false;
    try {
        return !fetch();
    } catch (const Error &) {
        // A failure looks like the end here. Whoever loops on atEnd() must ask readFailed()
        // afterwards, as countSourceLines() does.
        return true;
    }
}

QString WorkbookReader::readLine()
{
    // Fetches by itself when atEnd() was not called first; past the end it throws.
    if (emptyBefore_ <= 0 && copiesLeft_ <= 0 && !fetch())
        throw Error(ErrorKind::File, workbookFailure(QStringLiteral("er is geen rij meer")));
    ++lastLine_;
    if (emptyBefore_ > 0) {
        --emptyBefore_;
        notes_.clear();
        return QString();
    }
    // Each copy of a repeated row gives the same line and the same notes.
    --copiesLeft_;
    notes_ = rowErrors_;
    return line_;
}

void WorkbookReader::close()
{
    // Released in the reverse order of open(), because the rows read from the book's parts and
    // these from the archive.
    rows_.reset();
    book_.reset();
    archive_.reset();
    lastLine_ = emptyBefore_ = copiesLeft_ = 0;
    widest_ = 0;
    carried_.clear();
    notes_.clear();
    // The width, column uses, areas ahead and count-only mode are left alone: open() begins with
    // close(), and clearing them would undo what was set beforehand.
    failure_.clear();
}

qint64 countSourceLines(const QString &path, const QString &sheet, int *width, const QByteArray &encoding,
                        std::vector<MergedArea> *merged)
{
    // Set first, so that a text file reports width 0. For such a file merged is left untouched.
    if (width)
        *width = 0;
    if (!isWorkbook(sourceKindOf(path)))
        return countLines(path, encoding);
    WorkbookReader reader(sheet);
    // Must come before open(), which passes the mode on to the rows.
    reader.setCountOnly();
    reader.open(path);
    qint64 lines = 0;
    while (!reader.atEnd()) {
        // The text is dropped; the call is needed to move on. Empty lines between rows count too,
        // so the total is the last line's number.
        reader.readLine();
        ++lines;
    }
    if (reader.readFailed())
        throw Error(ErrorKind::SourceUnreadable, reader.failure());
    if (width)
        *width = reader.widest();
    if (merged)
        *merged = reader.mergedAreas();
    return lines;
}

std::unique_ptr<LineSource> openLineSource(const QString &path, const QByteArray &encoding, const QString &sheet)
{
    // The encoding matters only for text and the sheet only for a workbook. Width, column uses and
    // merged areas are not set here.
    if (isWorkbook(sourceKindOf(path))) {
        auto reader = std::make_unique<WorkbookReader>(sheet);
        reader->open(path);
        return reader;
    }
    auto reader = std::make_unique<LineReader>(encoding);
    reader->open(path);
    return reader;
}

} // namespace agi
