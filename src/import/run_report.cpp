#include "run_report.h"

#include <QStringList>

#include <algorithm>

namespace agi {
namespace {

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
    {"getal-opgeschoond", "tekens uit het getal weggelaten"},
    {"tekst-afgekapt", "tekst afgekapt op de kolomlengte"},
    {"tekens-verwijderd", "niet toegestane tekens verwijderd"},
    {"kopregel", "lijkt een kopregel (geen cijfer in het groepnummer)"},
    {"teruggedraaid", "niet opgeslagen: teruggedraaid"},
    {"celfout", "de cel van het werkboek bevat een foutwaarde; gelezen als leeg"},
    {"aanhalingsteken-open", "het bestand eindigt binnen een cel tussen aanhalingstekens; de regel eindigt daar"},
};

} // namespace

bool isWarning(Reason reason)
{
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
    return detail.isEmpty() ? reasonText(reason) : reasonText(reason) + QStringLiteral(": ") + detail;
}

QString reportedCell(QStringView cell)
{
    if (cell.size() <= kReportedCellLength)
        return cell.toString();
    return cell.left(kReportedCellLength).toString() + QChar(0x2026);
}

void ReportCollector::add(const ReportEntry &entry)
{
    if (entries_.size() < keep_)
        entries_.push_back(entry);
    ++counts_[size_t(entry.reason)];
    (entry.isWarning() ? warnings_ : failures_) += 1;
    auto &fields = fields_[size_t(entry.reason)];
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return f.first == entry.field; });
    if (found != fields.end())
        ++found->second;
    else if (fields.size() < 64)
        fields.emplace_back(entry.field, 1);
}

void ReportCollector::clear()
{
    *this = ReportCollector(keep_);
}

QString ReportCollector::commonField(Reason reason) const
{
    const auto &fields = fields_[size_t(reason)];
    const auto most = std::max_element(fields.begin(), fields.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return most == fields.end() ? QString() : most->first;
}

QString ReportCollector::summary(bool warnings) const
{
    std::vector<Reason> reasons;
    for (int r = 0; r < kReasonCount; ++r) {
        if (isWarning(Reason(r)) == warnings && counts_[size_t(r)] > 0)
            reasons.push_back(Reason(r));
    }
    std::stable_sort(reasons.begin(), reasons.end(), [&](Reason a, Reason b) { return count(a) > count(b); });
    QStringList parts;
    for (Reason reason : reasons) {
        QString part = QStringLiteral("%1 \u00d7 %2").arg(count(reason)).arg(reasonText(reason));
        const QString field = commonField(reason);
        if (!field.isEmpty() && field != u"Regel" && field != u"Artikelgroep")
            part += QStringLiteral(" (%1)").arg(field);
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace agi
