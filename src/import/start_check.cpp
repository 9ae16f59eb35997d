#include "start_check.h"

#include "field_catalogue.h"
#include "values/numbers.h"
#include "values/text.h"

namespace agi {

bool mandatoryFieldsMapped(const FrontEnd &frontEnd)
{
    // Both values are taken before either is judged.
    const double group = leadingNumber(frontEnd.mappingText(catalogueEntry(1)));
    const double description = leadingNumber(frontEnd.mappingText(catalogueEntry(2)));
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

} // namespace agi
