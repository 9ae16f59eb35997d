/*
 * Holds the fixed table that ties each mappable field to its window label, mapping box, database
 * column and value rule, with the lookups over it. The table keeps plain literals; the first call
 * of a QString accessor converts every row at once through makeTexts, and later calls index that
 * copy by number. fieldName and entryNamed go between a row and the short name cut from its box
 * name, while runColumn serves columns outside the table.
 */
#include "field_catalogue.h"

#include <utility>

namespace agi {

using R = ValueRule;
using D = NewRowDefault;

// Row order matters: catalogueEntry, the cached texts and FieldMapping's slots find a row at
// number - 1, so row 16 must stand at index 15. A new field needs the next number and a higher
// kFieldCount. textLength counts only under R::Text.
const std::array<CatalogueEntry, kFieldCount> Veldcatalogus = {{
    {1, "lblKolArtikelgroep", "Kolom Artikelgroep", "txtKolomArtikelgroep", "artg_Artikelgroep", R::GroupNumber, 0, D::None},
    {2, "lblKolOmschrijving", "Kolom Omschrijving", "txtKolomOmschrijving", "artg_Omschrijving", R::Text, 50, D::Unknown},
    {3, "lblKolAldocCodes", "Kolom AldocLevcodes", "txtKolomAldocCodes", "artg_AldocLeverancierskode", R::Text, 200, D::EmptyText},
    {4, "lblKolMerk", "Kolom Merk", "txtkolomMerk", "artg_Merk", R::Text, 50, D::EmptyText},
    {5, "lblKolMerkcode", "Kolom Merkcode", "txtKolomMerkcode", "artg_Merkkode", R::Text, 10, D::EmptyText},
    {6, "lblKolAssortimentsgroep", "Kolom Assortimentsgroep", "txtKolomAssortimentsgroep", "artg_Assortimentsgroep", R::NumericText, 0, D::IntegerZero},
    {7, "lblKolInkoopkorting", "Kolom Inkoopkorting", "txtKolomInkoopkorting", "artg_Inkoopkorting", R::Number, 0, D::IntegerZero},
    {8, "lblKolGrootboekOmzetHoog", "Kolom Grootb. Omz. Hoog", "txtKolomGrootboekHoog", "artg_GrtbkrekOmzet", R::Number, 0, D::IntegerZero},
    {9, "lblKolGrootboekOmzetLaag", "Kolom Grootb. Omz. Laag", "txtKolomGrootboekLaag", "artg_GrtbkrekOmzetBtwLaag", R::Number, 0, D::IntegerZero},
    {10, "lblKolGrootboekOmzetNul", "Kolom Grootb. Omz.Nul", "txtKolomGrootboekNul", "artg_GrtbkrekOmzetBtwNul", R::Number, 0, D::IntegerZero},
    {11, "lblKolGrootboekVoorraad", "Kolom Grootb. Voorrraad", "txtKolomGrootboekVoorraad", "artg_GrtbkrekVoorraad", R::Number, 0, D::IntegerZero},
    {12, "lblKolGrootboekNietVoorraad", "Kolom Grootb. Niet-voorraad", "txtKolomGrootboekNietVoorraad", "artg_GrtbkrekNietVoorraad", R::Number, 0, D::IntegerZero},
    {13, "lblKolGrootboekKostprijs", "Kolom Grootb. Kostpr. verkoop", "txtKolomGrootboekKostprijsVerkoop", "artg_GrtbkrekKostprijsVerkopen", R::Number, 0, D::IntegerZero},
    {14, "lblKolMinimumWinstmarge", "Kolom Minimum Marge", "txtKolomMinimumWinstMarge", "artg_MinimumWinstmarge", R::Number, 0, D::IntegerZero},
    {15, "lblKolWebgroep", "Kolom Webgroep", "txtKolomWebgroep", "artg_Webgroep", R::Number, 0, D::IntegerZero},
    {16, "lblKolVoorkeurleverancier", "Kolom Voorkeurleverancier", "txtKolomVoorkeurleverancier", "artg_BandenVoorkeursLev", R::NumberFromText, 0, D::IntegerZero},
    {17, "lblKolLaatsteverkoopDagen", "Kolom Laatste verkoop dagen", "txtKolomLaatsteverkoopDagen", "artg_BestOrdLaatsteVerkoopDagenAG", R::NumberFromText, 0, D::IntegerZero},
    {18, "lblKolLaatsteverkoopPOP", "Kolom Laatste verkoop popc.", "txtKolomLaatsteverkoopPOP", "artg_BestOrdLaatsteVanafPopkodeAG", R::NumberFromText, 0, D::IntegerZero},
    {19, "lblKolUitgeslotenVoorBudget", "Kolom Uitgesloten v. Budget", "txtKolomUitgeslotenVoorBudget", "artg_NietInBudget", R::YesNo, 0, D::IntegerZero},
    {20, "lblKolDirectBestelschermTonen", "Kolom Direct bestelscherm", "txtKolomDirectBestelschermTonen", "artg_DirectBestellen", R::YesNo, 0, D::IntegerZero},
    {21, "lblKolTonenShop", "Kolom Groep tonen in shop", "txtKolomTonenShop", "artg_TonenInExterneWebshop", R::YesNo, 0, D::IntegerZero},
    {22, "lblKolBevatBanden", "Kolom Groep bevat banden", "txtKolomBevatBanden", "artg_IsBandengroep", R::YesNo, 0, D::IntegerZero},
    {23, "lblKolNegeerPrijsafspraak", "Kolom Prijsafspraak negeren", "txtKolomNegeerPrijsafspraak", "artg_ExternePrijsafspraakNegeren", R::YesNo, 0, D::IntegerZero},
    {24, "lblKolAlleenPrijsbijwerken", "Kolom Alleen prijzen bijwerken", "txtKolomAlleenPrijsbijwerken", "artg_AlleenPrijsUpdate", R::YesNo, 0, D::IntegerZero},
    {25, "lblKolOverslaanCAB", "Kolom Overslaan via CAB", "txtKolomOverslaanCAB", "artg_GroepOverslaanCAB", R::YesNo, 0, D::IntegerZero},
    {26, "lblKolNietVoorkeurlevAanmaken", "Kolom Niet voork.lev aanm.", "txtKolomNietVoorkeurlevAanmaken", "artg_AanmakenArtNietVoorkeurslevCAB", R::YesNo, 0, D::IntegerZero},
    {27, "lblKolActieprijzenCAB", "Kolom Actieprijzen CAB aanm.", "txtKolomActieprijzenCAB", "artg_ActieprijzenAanmakenCAB", R::YesNo, 0, D::IntegerZero},
}};

// Runs once, inside the initialiser of the static in texts(), so it must read the raw pointers:
// calling boxName() here would enter that same initialiser again.
std::array<CatalogueEntry::Texts, kFieldCount> CatalogueEntry::makeTexts()
{
    std::array<Texts, kFieldCount> made;
    for (size_t i = 0; i < made.size(); ++i) {
        const CatalogueEntry &e = Veldcatalogus[i];
        made[i] = {QString::fromLatin1(e.label), QString::fromLatin1(e.caption), QString::fromLatin1(e.box),
                   QString::fromLatin1(e.column)};
    }
    return made;
}

const QString &runColumn(const char *name)
{
    static const std::array<std::pair<const char *, QString>, 4> columns{{
        {kKladblokColumn, QString::fromLatin1(kKladblokColumn)},
        {kUidColumn, QString::fromLatin1(kUidColumn)},
        {kCreatedColumn, QString::fromLatin1(kCreatedColumn)},
        {kUpdatedColumn, QString::fromLatin1(kUpdatedColumn)},
    }};
    // Callers pass the constants themselves, found by their address; the
    // same text elsewhere by its characters.
    for (const auto &[constant, column] : columns) {
        if (constant == name)
            return column;
    }
    for (const auto &[constant, column] : columns) {
        if (column == QLatin1String(name))
            return column;
    }
    // There is no fallback: reaching this point is undefined behaviour, so a fifth run column must
    // join the array above before its name is passed in. The text match is also case-sensitive, so
    // "uid" does not find "Uid".
    Q_UNREACHABLE();
}

// The type can differ from what valueOf gives a mapped cell: artg_Inkoopkorting gets a 32-bit 0
// here but a double there, a YesNo field 0 instead of a bool, and artg_Assortimentsgroep 0 instead
// of text.
QVariant CatalogueEntry::defaultOnNewRow() const
{
    switch (whenUnmapped) {
    case NewRowDefault::Unknown:
        return QStringLiteral("Onbekend");
    case NewRowDefault::EmptyText:
        return QStringLiteral("");
    case NewRowDefault::IntegerZero:
        return std::int32_t(0);
    case NewRowDefault::None:
        break;
    }
    // Only None, used by the group number, ends here: an invalid QVariant means there is no
    // default to store.
    return {};
}

QString fieldName(const CatalogueEntry &entry)
{
    // Cuts by count, not by matching the prefix, so "txtkolomMerk" with its small k still gives
    // "Merk". Every box name must therefore keep a prefix of exactly 8 characters.
    return entry.boxName().mid(8);
}

// Takes the short name only: "merk" finds row 4, "txtKolomMerk" finds nothing. The pointer leads
// into Veldcatalogus, so the caller must not delete it.
const CatalogueEntry *entryNamed(QStringView name)
{
    for (const CatalogueEntry &entry : Veldcatalogus) {
        if (QStringView(entry.boxName()).mid(8).compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace agi
