#pragma once

#include "field_catalogue.h"
#include "values/text.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace agi {

// A mapping ("koppeling"): the texts of the mapping boxes the user filled
// and the two options, as the window holds them.
struct Mapping {
    std::array<std::optional<QString>, kFieldCount> boxes; // by catalogue number - 1; unset: not named
    bool replaceDescription = false;
    bool replaceCodes = false;
};

// A mapping file, UTF-8 (a byte-order mark is allowed), readable and editable
// by hand:
//   [kolommen]
//   Artikelgroep = 1
//   Omschrijving = 2
//   [opties]
//   omschrijving-vervangen = ja
//   codes-vervangen = nee
// Lines beginning with ";" or "#" are comments. Fails with an InvalidUse
// error naming the file and the line for an unknown section or key, a key
// given twice, a line that is no "key = value", or an option that is
// neither ja nor nee; nothing is taken from such a file.
Mapping readMappingFile(const QString &path);

// Writes only the boxes that hold a text. Fails with a File error when the
// file cannot be written, and with an InvalidUse error for a box text that
// holds a line end (it could not be read back as it stands).
void writeMappingFile(const QString &path, const Mapping &mapping);

// Mapping from a line of column titles: a cell that matches a field's
// caption (with or without "Kolom "), its name or its column (artg_…),
// without case, dots, blanks or a letter typed twice, gives that field the
// cell's column number. A cell that matches two fields fills neither; of two
// cells that match one field, the first fills it.
struct TitleMatch {
    std::array<int, kFieldCount> columns{}; // by catalogue number - 1; 0: no match
    QStringList ambiguous;         // the cells that matched more than one field
    QStringList unused;            // the cells that matched no field, or a field already filled
};
TitleMatch matchTitleNames(const Cells &titles);
// The row (from 1) that holds the columns' names: the first of these whose
// names map two fields or more, so that title rows above it are passed
// over; 0 when none does.
int namesRowOf(const QList<QStringList> &rows);

} // namespace agi
