/*
 * Judges the column boxes before a run starts and words what the user is told. A box counts as
 * mapped when its text begins with a number above 0. The mandatory check asks no more than that,
 * while unusableMappings() reads the mapped boxes again by the strict rules.
 */
#include "start_check.h"

#include "field_catalogue.h"
#include "source/line_reader.h"
#include "values/error.h"
#include "values/numbers.h"
#include "values/text.h"

namespace agi {

bool mandatoryFieldsMapped(const FrontEnd &frontEnd)
{
    // Both values are taken before either is judged.
    const double group = leadingNumber(frontEnd.mappingText(catalogueEntry(kGroupNumberField)));
    const double description = leadingNumber(frontEnd.mappingText(catalogueEntry(kDescriptionField)));
    return group > 0 && description > 0;
}

QString validationMessage()
{
    QString message;
    VoegRegelToe(message, QStringLiteral("Controleer de ingaven."));
    VoegRegelToe(message, QString());
    VoegRegelToe(message, QStringLiteral("Kolom Artikelgroep en"));
    VoegRegelToe(message, QStringLiteral("Omschrijving zijn verplicht."));
    return message;
}

std::vector<UnusableMapping> unusableMappings(const FrontEnd &frontEnd)
{
    std::vector<UnusableMapping> unusable;
    for (const CatalogueEntry &entry : Veldcatalogus) {
        const QString text = frontEnd.mappingText(entry);
        // A box that does not count as mapped is left out, so it gives no warning.
        if (!(leadingNumber(text) > 0))
            continue;
        bool usable = false;
        try {
            // Boxes count from 1 and cells from 0: "3" gives index 2. Text that strictNumber
            // refuses throws, which leaves usable false.
            const std::int32_t index = roundToInt32(strictNumber(text) - 1);
            usable = index >= 0 && index <= kMaxLineBytes; // a line of n bytes has at most n + 1 cells
        } catch (const Error &) {
        }
        if (!usable)
            unusable.push_back({&entry, text});
    }
    return unusable;
}

QString unusableMappingWarning(const UnusableMapping &mapping)
{
    // Both texts go in with one arg() call, so a "%1" typed in the box is not itself replaced.
    return QStringLiteral("Let op: kolom %1 '%2' is geen geldig kolomnummer; elke regel zal daar falen.")
        .arg(fieldName(*mapping.entry), visibleControls(mapping.text));
}

} // namespace agi
