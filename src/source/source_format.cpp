#include "source_format.h"

#include "preview.h"
#include "values/error.h"

namespace agi {
namespace {

[[noreturn]] void refuse(const QString &value, const QString &where, const QString &choices)
{
    throw Error(ErrorKind::InvalidUse,
                QStringLiteral("Ongeldige waarde \"%1\" voor %2: %3").arg(visibleControls(value), where, choices));
}

} // namespace

QString separatorFor(const SourceFormat &format, const QString &firstLine)
{
    switch (format.separator) {
    case SeparatorChoice::Auto:
        return decideSeparator(firstLine);
    case SeparatorChoice::Semicolon:
        return QStringLiteral(";");
    case SeparatorChoice::Tab:
        return QStringLiteral("\t");
    case SeparatorChoice::Comma:
        return QStringLiteral(",");
    case SeparatorChoice::Pipe:
        return QStringLiteral("|");
    }
    return decideSeparator(firstLine);
}

SeparatorChoice parseSeparatorChoice(const QString &value, const QString &where)
{
    const QString text = value.trimmed().toLower();
    if (text == u"auto")
        return SeparatorChoice::Auto;
    if (text == u";")
        return SeparatorChoice::Semicolon;
    if (text == u"tab" || value == u"\t")
        return SeparatorChoice::Tab;
    if (text == u",")
        return SeparatorChoice::Comma;
    if (text == u"|")
        return SeparatorChoice::Pipe;
    refuse(value, where, QStringLiteral("kies auto, ;, tab, , of |"));
}

bool parseYesNo(const QString &value, const QString &where)
{
    const QString text = value.trimmed().toLower();
    if (text == u"ja")
        return true;
    if (text == u"nee")
        return false;
    refuse(value, where, QStringLiteral("kies ja of nee"));
}

bool parseDecimalComma(const QString &value, const QString &where)
{
    const QString text = value.trimmed();
    if (text == u".")
        return false;
    if (text == u",")
        return true;
    refuse(value, where, QStringLiteral("kies . of ,"));
}

int parseTitleLines(const QString &value, const QString &where)
{
    bool whole = false;
    const int lines = value.trimmed().toInt(&whole);
    if (!whole || lines < 0 || lines > kMostTitleLines)
        refuse(value, where, QStringLiteral("geef een aantal regels van 0 tot %1").arg(kMostTitleLines));
    return lines;
}

Cells CellSplitter::split(QStringView line, QStringView separator)
{
    if (!quoted_)
        return splitCells(line, separator);
    return splitQuoted(line, separator);
}

Cells CellSplitter::splitQuoted(QStringView line, QStringView separator)
{
    if (line.isEmpty())
        return {};
    if (separator.isEmpty())
        return {line};
    // The cells are written one after another into a text that never grows
    // beyond the line (quotes only ever drop out), so that no view into it
    // moves while the line is split.
    unquoted_.clear();
    unquoted_.reserve(line.size());
    Cells cells;
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = unquoted_.size();
        if (at < line.size() && line[at] == u'"') {
            // Up to the matching quote, "" being one; a line that ends first ends the cell.
            ++at;
            while (at < line.size()) {
                if (line[at] == u'"') {
                    if (at + 1 < line.size() && line[at + 1] == u'"') {
                        unquoted_.append(u'"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                unquoted_.append(line[at++]);
            }
        }
        // The rest of the cell (all of it, when it does not begin with a quote) as it stands.
        qsizetype end = line.indexOf(separator, at);
        if (end < 0)
            end = line.size();
        unquoted_.append(line.sliced(at, end - at));
        cells.append(QStringView(unquoted_).sliced(start, unquoted_.size() - start));
        if (end == line.size())
            break;
        at = end + separator.size();
    }
    // The views were taken while the text grew within its reserve; they stay valid.
    return cells;
}

QStringView withDecimalPoint(QStringView cell, QString &buffer)
{
    if (!cell.contains(u',') && !cell.contains(u'.'))
        return cell;
    buffer.clear();
    buffer.reserve(cell.size());
    for (QChar c : cell) {
        if (c == u',')
            buffer.append(u'.');
        else if (c != u'.')
            buffer.append(c);
    }
    return buffer;
}

} // namespace agi
