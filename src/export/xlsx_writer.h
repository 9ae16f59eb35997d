#pragma once

#include "export_cells.h"

#include <QFile>
#include <QString>

#include <memory>

namespace agi {

// An Office Open XML workbook of one sheet: numbers as numeric cells in
// the plain decimal text that reads back to the same value, texts as inline
// strings (never taken for a formula), Null as no cell at all and the empty
// text as an empty text cell. The sheet's XML is written to a file beside
// the workbook as the rows come, so that memory stays flat; finish() packs
// it with libzip into a file beside the asked name and puts that in place.
class XlsxWriter : public SheetWriter {
public:
    XlsxWriter(const QString &path, const QString &sheetName);
    ~XlsxWriter() override;
    void writeRow(const std::vector<ExportCell> &cells) override;
    void finish() override;

private:
    void write(const QByteArray &bytes);

    QString path_;
    QString sheetName_;
    QString sheetPath_;   // the sheet's XML, as it is written
    QString packedPath_;  // the workbook, before it is put in place
    QFile sheet_;
    QByteArray buffer_;
    qint64 row_ = 0;
    bool finished_ = false;
};

// Puts the file at from in place of the one at to (replacing it); false
// with the reason when it cannot.
bool replaceFile(const QString &from, const QString &to, QString *reason);

} // namespace agi
