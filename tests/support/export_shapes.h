#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One small table of article groups, written as a spreadsheet program
// exports it in each of its text shapes.
namespace export_shapes {

// The data: group, description (one with a line break, one with the
// separator, one with a quote), Inkoopkorting, Uitgesloten v. Budget, in
// the spreadsheet's own values.
struct Row {
    int group;
    QString description;
    double discount;
    bool excluded;
};
const QList<Row> &rows();
// The header line's names.
QStringList header();

struct Shape {
    const char *name;
    QString separator;
    bool quoteEveryText;   // every text cell in quotes, not only those that need them
    QByteArray encoding;   // "UTF-8", "windows-1252", "UTF-16LE"
    bool mark;             // a byte-order mark
    bool dutch;            // decimal comma, WAAR/ONWAAR; else point, TRUE/FALSE
    int titleLines;        // 0: no header; 1: the header; 2: a padded title above it
    QString lineEnd;
};
// The eleven shapes.
const QList<Shape> &shapes();

// The file's bytes in that shape.
QByteArray exportBytes(const Shape &shape);

// The batch's --kolom flags for the table's columns.
QStringList columnFlags();

} // namespace export_shapes
