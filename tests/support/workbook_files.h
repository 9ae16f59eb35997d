#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Workbooks made by the tests, part by part, as spreadsheet programs write them.
namespace workbook_files {

using Members = QList<std::pair<QString, QByteArray>>;

// A zip archive of these members, deflated.
void writeZip(const QString &path, const Members &members);

struct XlsxSheet {
    QString name;
    QByteArray sheetData; // the <row> elements
};
// The cell formats of styles.xml: each entry a numFmtId of <cellXfs>, in
// order (style 0 first); custom formats as (id, formatCode).
struct XlsxStyles {
    QList<int> cellFormats = {0};
    QList<std::pair<int, QString>> customFormats;
};
void writeXlsx(const QString &path, const QList<XlsxSheet> &sheets, const QStringList &sharedStrings = {},
               const XlsxStyles &styles = {}, bool date1904 = false);
// The raw parts of a workbook, for a test to spoil one.
Members xlsxMembers(const QList<XlsxSheet> &sheets, const QStringList &sharedStrings = {}, const XlsxStyles &styles = {},
                    bool date1904 = false);

struct OdsSheet {
    QString name;
    QByteArray rows; // the <table:table-row> elements
};
void writeOds(const QString &path, const QList<OdsSheet> &sheets);

// A zip whose one member, content.xml, unpacks from a few MiB to beyond 1 GiB.
void writeZipBomb(const QString &path);

// The row of an xlsx sheet with inline-string cells A, B, ...
QByteArray xlsxTextRow(int row, const QStringList &cells);

} // namespace workbook_files
