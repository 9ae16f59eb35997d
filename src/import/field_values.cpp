#include "field_values.h"

#include "values/cleaners.h"
#include "values/error.h"
#include "values/numbers.h"
#include "values/text.h"

namespace agi {

bool isMapped(const FrontEnd &frontEnd, const CatalogueEntry &entry)
{
    return leadingNumber(frontEnd.mappingText(entry)) > 0;
}

QStringView cellOf(const FrontEnd &frontEnd, const CatalogueEntry &entry, const Cells &cells)
{
    const std::int32_t index = roundToInt32(strictNumber(frontEnd.mappingText(entry)) - 1);
    return cellAt(cells, index);
}

QVariant valueOf(const CatalogueEntry &entry, QStringView cell)
{
    QString buffer; // only used when cleaning drops characters
    switch (entry.rule) {
    case ValueRule::GroupNumber:
        return roundToInt32(leadingNumber(trimBlanks(AlleenNumeriek(cell, buffer))));
    case ValueRule::Text:
        return AlleenGeldigeTekens(leftCut(cell, entry.textLength));
    case ValueRule::NumericText:
        return AlleenNumeriek(cell);
    case ValueRule::Number:
        return leadingNumber(AlleenNumeriek(cell, buffer));
    case ValueRule::NumberFromText:
        return leadingNumber(AlleenGeldigeTekens(cell, buffer));
    case ValueRule::YesNo:
        return IsJa(cell);
    }
    return {};
}

std::int32_t groupNumberOf(const FrontEnd &frontEnd, const Cells &cells)
{
    const CatalogueEntry &entry = catalogueEntry(1);
    return valueOf(entry, cellOf(frontEnd, entry, cells)).value<std::int32_t>();
}

QString descriptionText(const FrontEnd &frontEnd, const Cells &cells)
{
    const CatalogueEntry &entry = catalogueEntry(2);
    return AlleenGeldigeTekens(leftCut(cellOf(frontEnd, entry, cells), entry.textLength));
}

QString codesText(const FrontEnd &frontEnd, const Cells &cells)
{
    const CatalogueEntry &entry = catalogueEntry(3);
    return AlleenGeldigeTekens(leftCut(cellOf(frontEnd, entry, cells), entry.textLength));
}

QString addedCodes(const FrontEnd &frontEnd, const Cells &cells)
{
    return trimBlanks(AlleenGeldigeTekens(cellOf(frontEnd, catalogueEntry(3), cells)));
}

QString extendedCodes(const QVariant &stored, const QString &added)
{
    const QString current = stored.isNull() ? QString() : stored.toString();

    // Only the codes that the stored codes do not hold yet are appended, so
    // that importing a file again does not double every code.
    QStringList present;
    for (const QString &code : current.split(u','))
        present.append(trimBlanks(code));
    QStringList remaining;
    bool anyCode = false;
    for (const QString &code : added.split(u',')) {
        const QString trimmed = trimBlanks(code);
        if (!trimmed.isEmpty() && present.contains(trimmed))
            continue;
        remaining.append(code);
        anyCode = anyCode || !trimmed.isEmpty();
    }
    if (!anyCode)
        return {};
    const QString appended = trimBlanks(remaining.join(u','));
    const QString joined = current + (trimBlanks(current).isEmpty() ? QString() : QStringLiteral(",")) + appended;
    if (joined.size() > kCodesLength)
        throw Error(ErrorKind::Overflow,
                    QStringLiteral("De aangevulde leverancierscodes worden %1 tekens lang; er passen er %2")
                        .arg(joined.size())
                        .arg(kCodesLength));
    return joined;
}

} // namespace agi
