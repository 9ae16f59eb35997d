#pragma once

#include <QString>
#include <QStringList>

namespace agi {

// The first lines of a workbook's sheet as the run reads them (at most
// count); fails as opening the workbook does.
QStringList workbookHeadLines(const QString &path, const QString &sheet, int count);

// The line (from 1) that holds the columns' names: the first of these
// whose names map two fields or more, so that title rows above it are
// passed over; 0 when none does.
int namesLineOf(const QStringList &lines);

// The title rows above the body of these lines, as recognition finds them
// in a text file: the rows padded to the widest, so that a title of one
// cell stands out; 0 when no column holds group numbers.
int workbookTitleLines(const QStringList &lines);

} // namespace agi
