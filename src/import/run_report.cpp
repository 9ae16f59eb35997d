/*
 * Gives each reason its code and Dutch text, and gathers a run's entries into what a window can
 * show. The collector's add() feeds three things at once: the list of first entries, a count per
 * reason, and a tally per field name within each reason. The counts go on after the list is full,
 * so summary() and fieldsOf(), which read only the counts and tallies, also cover entries that
 * were not kept. The tables here are indexed by the numeric value of Reason, so they depend on the
 * order of that enum.
 */
#include "run_report.h"

#include <QStringList>

#include <algorithm>

namespace agi {
namespace {

// A row is found by its position alone, so a new Reason needs its row at the same place in the
// table. A row too few at the end still compiles and leaves null pointers there. The code is read
// as Latin-1 and the text as UTF-8, so only the text may hold accented characters.
struct ReasonNames {
    const char *code;
    const char *text;
};

// By Reason, in its order.
constexpr ReasonNames kNames[kReasonCount] = {
    {"geen-cel", "geen cel in die kolom"},
    {"niet-om-te-zetten", "waarde niet om te zetten"},
    {"tekst-te-lang", "tekst langer dan 32.766 tekens"},
    {"buiten-bereik", "getal buiten bereik"},
    {"groep-0-of-lager", "groepnummer 0 of lager"},
    {"groep-meermaals", "groepnummer staat in meer rijen"},
    {"rij-geweigerd", "de tabel weigerde de nieuwe rij"},
    {"rij-gewijzigd", "de rij is intussen door een ander programma gewijzigd of verwijderd"},
    {"bestand-niet-te-openen", "het bestand kan niet worden geopend"},
    {"regel-te-lang", "regel langer dan 64 MiB"},
    {"regel-onleesbaar", "regel niet te lezen"},
    {"databasefout", "databasefout"},
    {"database-bezet", "database bezet"},
    {"databasebestand-weg", "het databasebestand is verwijderd of vervangen"},
    {"andere-fout", "andere fout"},
    {"gewijzigd-sinds-import", "gewijzigd sinds de import"},
    {"groep-weg", "de groep staat niet meer in de tabel"},
    {"al-teruggedraaid", "al teruggedraaid: elke kolom heeft haar waarde van voor de import"},
    {"verwijderen-geweigerd", "de database weigert de groep te verwijderen"},
    {"groep-weer-in-gebruik", "het groepnummer is weer in gebruik"},
    {"onbekende-kolom", "de kolom is onbekend of haar waarde is niet te lezen"},
    {"alleen-tijdstempel", "de import wijzigde alleen het tijdstempel van de groep: niets terug te zetten"},
    {"geen-importkolom", "geen import schrijft deze kolom: de wijziging blijft staan"},
    {"getal-opgeschoond", "tekens uit het getal weggelaten"},
    {"tekst-afgekapt", "tekst afgekapt op de kolomlengte"},
    {"tekens-verwijderd", "niet toegestane tekens verwijderd"},
    {"kopregel", "lijkt een kopregel (geen cijfer in het groepnummer)"},
    {"teruggedraaid", "niet opgeslagen: teruggedraaid"},
    {"celfout", "de cel van het werkboek bevat een foutwaarde; gelezen als leeg"},
    {"aanhalingsteken-open", "het bestand eindigt binnen een cel tussen aanhalingstekens; de regel eindigt daar"},
    {"gelezen-als-nee", "geen ja of nee; gelezen als nee"},
    {"groepnummer-afgerond", "het groepnummer had meer dan een heel getal"},
    {"decimaalteken-twijfel", "de vorm van het getal past niet bij het decimaalteken"},
    {"meer-cellen", "meer cellen dan de kopregel (een scheidingsteken in een cel zonder aanhalingstekens?)"},
    {"vorm-wijkt-af", "het bestand lijkt een andere vorm te hebben dan de leesopties lezen"},
    {"formule-zonder-uitkomst", "formule zonder opgeslagen uitkomst, gelezen als leeg; sla het werkboek op in het rekenprogramma"},
    {"getal-als-tekst", "een getal als tekst in het werkboek, gelezen als het getal dat er staat"},
};

} // namespace

bool isWarning(Reason reason)
{
    // Rests on the order of the enum: everything from NumberCleaned on is a warning. A failure
    // added after that point would count as a warning.
    return reason >= Reason::NumberCleaned;
}

QString reasonCode(Reason reason)
{
    return QString::fromLatin1(kNames[int(reason)].code);
}

QString reasonText(Reason reason)
{
    return QString::fromUtf8(kNames[int(reason)].text);
}

QString ReportEntry::reasonWithDetail() const
{
    // Without a detail the text stands alone, with no colon after it.
    return detail.isEmpty() ? reasonText(reason) : reasonText(reason) + QStringLiteral(": ") + detail;
}

QString reportedCell(QStringView cell)
{
    // A cell of exactly 200 characters stays whole; one of 201 comes back as its first 200 and the
    // ellipsis.
    if (cell.size() <= kReportedCellLength)
        return cell.toString();
    return cell.left(kReportedCellLength).toString() + QChar(0x2026);
}

void ReportCollector::add(const ReportEntry &entry)
{
    // Only the list is bounded. Everything below runs for each entry, or the totals would stop at
    // keep_.
    if (entries_.size() < keep_)
        entries_.push_back(entry);
    ++counts_[size_t(entry.reason)];
    (entry.isWarning() ? warnings_ : failures_) += 1;
    auto &fields = fields_[size_t(entry.reason)];
    // A linear search will do, as a reason holds at most 64 names. Once it is full, a new name is
    // no longer tallied, while names already there go on counting and the reason's own count still
    // includes the entry.
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return f.first == entry.field; });
    if (found != fields.end())
        ++found->second;
    else if (fields.size() < 64)
        fields.emplace_back(entry.field, 1);
}

// Assigning a fresh collector resets the list, counts and tallies together and keeps only the
// limit. References to single entries taken from entries() are no longer valid afterwards.
void ReportCollector::clear()
{
    *this = ReportCollector(keep_);
}

QStringList ReportCollector::fieldsOf(Reason reason) const
{
    // Sorted in a copy, since the method is const and the tallies keep their order of first
    // appearance.
    auto fields = fields_[size_t(reason)];
    // Stable, so names with equal counts stay in the order in which they first came up.
    std::stable_sort(fields.begin(), fields.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList names;
    for (const auto &[name, count] : fields) {
        if (!name.isEmpty() && name != u"Regel" && name != u"Artikelgroep")
            names.append(name);
    }
    return names;
}

QString ReportCollector::summary(bool warnings) const
{
    // Gathered in enum order first, which the stable sort below keeps for reasons with equal
    // counts.
    std::vector<Reason> reasons;
    for (int r = 0; r < kReasonCount; ++r) {
        if (isWarning(Reason(r)) == warnings && counts_[size_t(r)] > 0)
            reasons.push_back(Reason(r));
    }
    std::stable_sort(reasons.begin(), reasons.end(), [&](Reason a, Reason b) { return count(a) > count(b); });
    QStringList parts;
    for (Reason reason : reasons) {
        QString part = QStringLiteral("%1 \u00d7 %2").arg(count(reason)).arg(reasonText(reason));
        // Every field of the reason, the most frequent first.
        QStringList fields = fieldsOf(reason);
        // Six fields are named in full; with seven, the first six are followed by the ellipsis.
        if (fields.size() > kSummaryFields) {
            fields.resize(kSummaryFields);
            fields.append(QStringLiteral("\u2026"));
        }
        // A reason told only of whole lines or of the group number has no names left here, and
        // gets no empty brackets.
        if (!fields.isEmpty())
            part += QStringLiteral(" (%1)").arg(fields.join(QStringLiteral(", ")));
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace agi
