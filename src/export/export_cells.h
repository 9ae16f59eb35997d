#pragma once

#include <QString>

#include <vector>

namespace agi {

// One cell of an exported row: nothing (the column holds Null), a number
// in plain decimal ("12", "12.5", "-0.0000001"), or a text.
struct ExportCell {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    QString text;
};

// Where the exported rows go, row by row: a names row first, then one row
// per group. Every failure is an Error of kind File; a writer that is
// destroyed without finish() leaves nothing under the asked name.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    virtual void writeRow(const std::vector<ExportCell> &cells) = 0;
    // Puts the file in place under its name.
    virtual void finish() = 0;
};

} // namespace agi
