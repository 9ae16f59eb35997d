#pragma once

#include "import/field_catalogue.h"
#include "import/front_end.h"

#include <QRect>

#include <array>

namespace agi {

// Positions on the window are given in twips; 15 twips make one pixel at 96
// dots per inch, and Qt's high-DPI scaling does the rest.
inline constexpr int kTwipsPerPixel = 15;

constexpr QRect twips(int left, int top, int width, int height)
{
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

inline constexpr int kClientWidthTwips = 14040;
inline constexpr int kClientHeightTwips = 10035;

// Where a field's label and box stand: in the left or the right column, at a top.
struct FieldPlace {
    const char *label;
    bool rightColumn;
    int top;
};

inline constexpr int kFieldLabelWidth = 2175, kFieldLabelHeight = 255;
inline constexpr int kFieldBoxWidth = 500, kFieldBoxHeight = 285;
inline constexpr int kLeftLabel = 240, kLeftBox = 2640, kRightLabel = 7320, kRightBox = 9720;
// The left edge of the reading group, under the check boxes' column.
inline constexpr int kReadingLeft = 3360;

inline constexpr std::array<FieldPlace, kFieldCount> kFieldPlaces = {{
    {"lblKolArtikelgroep", false, 3720},
    {"lblKolOmschrijving", false, 4080},
    {"lblKolMerk", false, 4440},
    {"lblKolMerkcode", false, 4800},
    {"lblKolAssortimentsgroep", false, 5160},
    {"lblKolInkoopkorting", false, 5520},
    {"lblKolMinimumWinstmarge", false, 5880},
    {"lblKolAldocCodes", false, 6240},
    {"lblKolWebgroep", false, 6600},
    {"lblKolVoorkeurleverancier", false, 6960},
    {"lblKolBevatBanden", false, 7320},
    {"lblKolTonenShop", false, 7680},
    {"lblKolNegeerPrijsafspraak", false, 8040},
    {"lblKolAlleenPrijsbijwerken", false, 8400},
    {"lblKolOverslaanCAB", false, 8760},
    {"lblKolNietVoorkeurlevAanmaken", false, 9120},
    {"lblKolActieprijzenCAB", false, 9480},
    {"lblKolGrootboekOmzetHoog", true, 3720},
    {"lblKolGrootboekOmzetLaag", true, 4080},
    {"lblKolGrootboekOmzetNul", true, 4440},
    {"lblKolGrootboekVoorraad", true, 4800},
    {"lblKolGrootboekKostprijs", true, 5160},
    {"lblKolGrootboekNietVoorraad", true, 5520},
    {"lblKolUitgeslotenVoorBudget", true, 5880},
    {"lblKolLaatsteverkoopDagen", true, 6240},
    {"lblKolLaatsteverkoopPOP", true, 6600},
    {"lblKolDirectBestelschermTonen", true, 6960},
}};

// The order in which a run locks the field labels (and then their boxes) and
// unlocks them again.
inline constexpr std::array<const char *, kFieldCount> kLockOrder = {{
    "lblKolArtikelgroep", "lblKolOmschrijving", "lblKolMerk", "lblKolMerkcode", "lblKolWebgroep",
    "lblKolAssortimentsgroep", "lblKolGrootboekOmzetHoog", "lblKolGrootboekOmzetLaag", "lblKolGrootboekOmzetNul",
    "lblKolGrootboekVoorraad", "lblKolGrootboekNietVoorraad", "lblKolGrootboekKostprijs", "lblKolUitgeslotenVoorBudget",
    "lblKolInkoopkorting", "lblKolMinimumWinstmarge", "lblKolAldocCodes", "lblKolDirectBestelschermTonen",
    "lblKolVoorkeurleverancier", "lblKolBevatBanden", "lblKolTonenShop", "lblKolNegeerPrijsafspraak",
    "lblKolAlleenPrijsbijwerken", "lblKolOverslaanCAB", "lblKolNietVoorkeurlevAanmaken", "lblKolActieprijzenCAB",
    "lblKolLaatsteverkoopDagen", "lblKolLaatsteverkoopPOP",
}};

// The counters: a caption label and a value label per line.
struct CounterPlace {
    const char *captionLabel;
    const char *caption;
    const char *valueLabel;
    int top;
    int counter; // the run's Counter shown, or -1 for the file's line count
};

inline constexpr std::array<CounterPlace, 5> kCounterPlaces = {{
    {"Label15", "Aantal regels", "lblTotalcount", 3840, -1},
    {"Label1", "Voortgang", "lblProgress", 4200, int(Counter::LinesRead)},
    {"Label3", "Overgeslagen", "lblAfgekeurd", 4560, int(Counter::Skipped)},
    {"label4", "Aangemaakt", "lblAangemaakt", 4920, int(Counter::Created)},
    {"lblAangepast", "Ge\xC3\xBCpdatet", "lblGeupdate", 5280, int(Counter::Updated)},
}};

} // namespace agi
