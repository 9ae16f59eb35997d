#pragma once

#include "values/text.h"

#include <QString>
#include <QStringList>

namespace agi {

// How a source file's separator is chosen: by its first line (";" when it
// holds one, else a tab), or fixed.
enum class SeparatorChoice { Auto, Semicolon, Tab, Comma, Pipe };

// How source files are read, beyond their code page. The defaults are the
// plain rules every installation relies on: the separator decided by the
// first line, every character of a cell taken as it stands, "." the only
// decimal point, every line a data line.
struct SourceFormat {
    SeparatorChoice separator = SeparatorChoice::Auto;
    // A cell that begins with " runs to the matching ", a separator inside
    // it does not cut it and "" in it is one "; the quotes are not kept.
    bool quotedCells = false;
    // In the numeric fields (not the group number), "," is the decimal
    // point and "." groups thousands.
    bool decimalComma = false;
    // The first lines that are titles: read and counted, never imported.
    int titleLines = 0;

    bool operator==(const SourceFormat &) const = default;
};

inline constexpr int kMostTitleLines = 1000;

// The separator of a file under this format, given its first line.
QString separatorFor(const SourceFormat &format, const QString &firstLine);

// The option texts as the settings file and the batch command write them;
// each parser fails with InvalidUse, its message naming where the value came from.
SeparatorChoice parseSeparatorChoice(const QString &value, const QString &where);
bool parseYesNo(const QString &value, const QString &where);
bool parseDecimalComma(const QString &value, const QString &where);
int parseTitleLines(const QString &value, const QString &where);

// Cuts source lines into cells under a format: the one splitter of the
// preview and of the run, so that both read a file alike.
class CellSplitter {
public:
    explicit CellSplitter(bool quotedCells) : quoted_(quotedCells) {}

    // The line's cells. Without quoted cells they are views into the line;
    // with them, into the splitter's own text, valid until the next split.
    Cells split(QStringView line, QStringView separator);

private:
    Cells splitQuoted(QStringView line, QStringView separator);

    bool quoted_;
    QString unquoted_;
};

// A cell of a numeric field written with a decimal comma, in the plain
// form: "." dropped, "," made "."; "1.234,5" gives "1234.5". A cell with
// neither comes back as it is; buffer holds a changed one.
QStringView withDecimalPoint(QStringView cell, QString &buffer);

} // namespace agi
