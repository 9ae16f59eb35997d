#pragma once

#include "export_cells.h"

#include <QByteArray>
#include <QSaveFile>
#include <QStringEncoder>

namespace agi {

// The tool's own text form: cells separated by ";", lines ended by CR LF,
// in the installation's code page; a cell between quotes (a quote in it
// doubled) only when it holds the separator, a quote or a line break, so
// that read with quotes on it gives the same cells. Null and the empty text
// are told apart: nothing for Null, "" for the empty text. Written beside
// the asked name and put in place by finish().
class CsvWriter : public SheetWriter {
public:
    CsvWriter(const QString &path, const QByteArray &encoding);
    void writeRow(const std::vector<ExportCell> &cells) override;
    void finish() override;

private:
    void write(const QString &text);

    QString path_;
    QSaveFile file_;
    QStringEncoder encoder_;
};

} // namespace agi
