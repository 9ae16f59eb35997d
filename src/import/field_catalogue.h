#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>

namespace agi {

// How a field's cell becomes the value given to the store.
enum class ValueRule {
    GroupNumber,    // AlleenNumeriek, trimmed, leading number, rounded to 32 bits
    Text,           // the first n characters, then AlleenGeldigeTekens
    NumericText,    // AlleenNumeriek, given as text
    Number,         // AlleenNumeriek, then the leading number
    NumberFromText, // AlleenGeldigeTekens, then the leading number
    YesNo,          // IsJa
};

// What a new row gets in a field that is not mapped.
enum class NewRowDefault { None, Unknown, EmptyText, IntegerZero };

// The number of fields a column of the source file can be mapped to.
inline constexpr std::size_t kFieldCount = 27;

struct CatalogueEntry {
    int number;           // 1 to 27, the catalogue order
    const char *label;    // the field label of the window
    const char *caption;  // the label's text
    const char *box;      // the mapping box that holds the field's column number
    const char *column;   // the column of ArtikelGroepstam
    ValueRule rule;
    int textLength;       // for ValueRule::Text
    NewRowDefault whenUnmapped;

    // As QString, made once: the run asks for them for every field of every
    // line, so they are found inline.
    const QString &labelName() const { return texts().label; }
    const QString &captionText() const { return texts().caption; }
    const QString &boxName() const { return texts().box; }
    const QString &columnName() const { return texts().column; }
    QVariant defaultOnNewRow() const;

private:
    struct Texts {
        QString label, caption, box, column;
    };
    static std::array<Texts, kFieldCount> makeTexts();
    const Texts &texts() const
    {
        static const std::array<Texts, kFieldCount> all = makeTexts();
        return all[size_t(number - 1)];
    }
};

// The 27 fields a column of the source file can be mapped to, in the order in
// which they are assigned.
extern const std::array<CatalogueEntry, kFieldCount> Veldcatalogus;

inline const CatalogueEntry &catalogueEntry(int number) { return Veldcatalogus[size_t(number - 1)]; }

// The entries the run treats apart, by their number in the catalogue.
inline constexpr int kGroupNumberField = 1; // Artikelgroep: the line's group, looked up
inline constexpr int kDescriptionField = 2; // Omschrijving: replaced only when asked for
inline constexpr int kCodesField = 3;       // AldocCodes: the supplier codes, extended or replaced

// The field's name as the batch command and a mapping file name it: its
// mapping box's name without "txtKolom" ("Artikelgroep", "AldocCodes", ...).
QString fieldName(const CatalogueEntry &entry);
// The entry of that name, matched without case; null when there is none.
const CatalogueEntry *entryNamed(QStringView name);

// The columns a run fills by itself.
inline constexpr const char *kKladblokColumn = "artg_Kladblok";
inline constexpr const char *kUidColumn = "Uid";
inline constexpr const char *kCreatedColumn = "TmsCreate";
inline constexpr const char *kUpdatedColumn = "TmsUpdate";

// The same names as QString, made once.
const QString &runColumn(const char *name);

} // namespace agi
