#include "field_values.h"

#include "step_guard.h"
#include "values/cleaners.h"
#include "values/error.h"
#include "values/numbers.h"
#include "values/text.h"

#include <QStringTokenizer>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace agi {

bool isMapped(const FrontEnd &frontEnd, const CatalogueEntry &entry)
{
    return leadingNumber(frontEnd.mappingText(entry)) > 0;
}

QStringView cellOf(const FrontEnd &frontEnd, const CatalogueEntry &entry, const Cells &cells)
{
    return cellAt(cells, roundToInt32(strictNumber(frontEnd.mappingText(entry)) - 1));
}

QStringView textViewOf(const CatalogueEntry &entry, QStringView cell, QString &buffer, CellChanges *changes)
{
    if (entry.rule == ValueRule::NumericText) {
        const QStringView text = AlleenNumeriek(cell, buffer);
        if (changes)
            changes->numberCleaned = text.size() != cell.size();
        return text;
    }
    const QStringView cut = leftCut(cell, entry.textLength);
    const QStringView text = AlleenGeldigeTekens(cut, buffer);
    if (changes) {
        changes->textCut = cut.size() < cell.size();
        changes->charactersRemoved = text.size() != cut.size();
    }
    return text;
}

QString textValueOf(const CatalogueEntry &entry, QStringView cell, CellChanges *changes)
{
    QString buffer;
    return textViewOf(entry, cell, buffer, changes).toString();
}

double numberValueOf(const CatalogueEntry &entry, QStringView cell, CellChanges *changes)
{
    // A plain number (digits, at most one point, a leading minus) passes
    // either cleaner whole and reads the same after it: the common case,
    // read at once.
    if (const std::optional<double> plain = plainNumber(cell))
        return *plain;
    QString buffer; // only used when cleaning drops characters
    if (entry.rule == ValueRule::NumberFromText) {
        const QStringView text = AlleenGeldigeTekens(cell, buffer);
        const double number = leadingNumber(text);
        // Read as far as it is a number: "12,50" gives 12.
        // Anything but a number's own characters means it was read only in part.
        auto partOfNumber = [](QChar c) { return c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u' ' || c == u'e' || c == u'E'; };
        if (changes && !std::all_of(text.begin(), text.end(), partOfNumber)) {
            changes->numberCleaned = true;
            changes->readAs = number;
        }
        return number;
    }
    // A cleaner that keeps every character gives the cell itself back: a
    // copy tells that it dropped some, which costs the report nothing more.
    const QStringView kept = AlleenNumeriek(cell, buffer);
    if (changes && kept.data() != cell.data())
        changes->numberCleaned = true;
    return leadingNumber(kept);
}

bool yesNoValueOf(QStringView cell, CellChanges *changes)
{
    const YesNoWord word = readYesNoWord(cell);
    if (changes && word == YesNoWord::Other)
        changes->readAsNo = true;
    return word == YesNoWord::Yes;
}

QVariant valueOf(const CatalogueEntry &entry, QStringView cell, CellChanges *changes)
{
    switch (entry.rule) {
    case ValueRule::GroupNumber: {
        QString buffer;
        const QStringView kept = AlleenNumeriek(cell, buffer);
        if (changes && kept.data() != cell.data())
            changes->numberCleaned = true;
        const QStringView text = trimBlanks(kept);
        const double number = leadingNumber(text);
        const std::int32_t group = roundToInt32(number);
        // "1.234" is read as 1, "12-3" as 12: the cell held more than a whole number.
        if (changes && !text.isEmpty() && (group != number || !plainNumber(text))) {
            changes->groupRounded = true;
            changes->readAs = group;
        }
        return group;
    }
    case ValueRule::Text:
    case ValueRule::NumericText:
        return textValueOf(entry, cell, changes);
    case ValueRule::Number:
    case ValueRule::NumberFromText:
        return numberValueOf(entry, cell, changes);
    case ValueRule::YesNo:
        return yesNoValueOf(cell, changes);
    }
    return {};
}

namespace {

// "gelezen als 240": a whole number, the usual one, written in one go,
// without the costly shortest-double formatting.
QString readAsDetail(double number)
{
    const QLatin1StringView lead("gelezen als ");
    if (number != std::trunc(number) || std::abs(number) >= 1e15)
        return lead + QString::number(number, 'g', 15);
    char digits[24];
    const char *const end = std::to_chars(digits, digits + sizeof digits, qint64(number)).ptr;
    QString detail;
    detail.reserve(lead.size() + (end - digits));
    detail.append(lead);
    detail.append(QLatin1StringView(digits, end));
    return detail;
}

} // namespace

void warnAboutCell(StepGuard &guard, const CatalogueEntry &entry, QStringView cell, const CellChanges &changes)
{
    // The details are made only for a report that still keeps them.
    const auto detail = [detailed = guard.detailed()](auto make) { return detailed ? make() : QString(); };
    if (changes.numberCleaned && entry.rule == ValueRule::NumberFromText) {
        guard.warn(Reason::NumberCleaned, detail([&] { return readAsDetail(changes.readAs); }));
    } else if (changes.numberCleaned) {
        // Blanks are dropped by design; anything else changes the number ("12,50" is read as 1250).
        QString buffer;
        const QStringView kept = AlleenNumeriek(cell, buffer);
        qsizetype blanks = 0;
        for (QChar c : cell)
            blanks += c == u' ' ? 1 : 0;
        if (kept.size() + blanks != cell.size())
            guard.warn(Reason::NumberCleaned, detail([&] {
                           return QStringLiteral("gelezen als \"%1\"").arg(reportedCell(trimBlanks(kept)));
                       }));
    }
    if (changes.textCut)
        guard.warn(Reason::TextCut, detail([&] { return QStringLiteral("na %1 tekens").arg(entry.textLength); }));
    if (changes.charactersRemoved)
        guard.warn(Reason::CharactersRemoved);
    if (changes.readAsNo)
        guard.warn(Reason::ReadAsNo);
    if (changes.groupRounded)
        guard.warn(Reason::GroupRounded, detail([&] { return QStringLiteral("gelezen als %1").arg(qint64(changes.readAs)); }));
    if (changes.decimalShape)
        guard.warn(Reason::DecimalShape, detail([&] {
                       return QStringLiteral("gelezen als %1").arg(QString::number(changes.readAs, 'g', 15));
                   }));
}

bool decimalShapeContradicts(QStringView cell, bool decimalComma)
{
    // Most number cells hold no "." at all; a short cell is looked at here
    // rather than through the general search.
    if (std::none_of(cell.begin(), cell.end(), [](QChar c) { return c == u'.'; }))
        return false;
    cell = trimBlanks(cell);
    if (cell.startsWith(u'-') || cell.startsWith(u'+'))
        cell = cell.mid(1);
    // Groups of three digits after one to three: "1.234", "80.000", "1.234.567".
    auto thousandsGrouped = [](QStringView digits) {
        const qsizetype firstDot = digits.indexOf(u'.');
        if (firstDot < 1 || firstDot > 3 || digits[0] == u'0' || (digits.size() - firstDot) % 4 != 0)
            return false;
        for (qsizetype i = 0; i < digits.size(); ++i) {
            const bool dotPlace = i >= firstDot && (i - firstDot) % 4 == 0;
            if (dotPlace ? digits[i] != u'.' : !digits[i].isDigit())
                return false;
        }
        return true;
    };
    if (!decimalComma)
        return thousandsGrouped(cell);
    // With the decimal comma, a "." groups thousands; anything else it does
    // in a plain number ("12.5") is a decimal point read away.
    if (cell.contains(u','))
        return false;
    return !thousandsGrouped(cell) && plainNumber(cell).has_value();
}

std::int32_t groupNumberOf(const FieldMapping &mapping, const Cells &cells, CellChanges *changes)
{
    const CatalogueEntry &entry = catalogueEntry(kGroupNumberField);
    return valueOf(entry, mapping.cellOf(entry, cells), changes).value<std::int32_t>();
}

QStringView descriptionText(const FieldMapping &mapping, const Cells &cells, QString &buffer)
{
    const CatalogueEntry &entry = catalogueEntry(kDescriptionField);
    return textViewOf(entry, mapping.cellOf(entry, cells), buffer);
}

QStringView codesText(const FieldMapping &mapping, const Cells &cells, QString &buffer)
{
    const CatalogueEntry &entry = catalogueEntry(kCodesField);
    return textViewOf(entry, mapping.cellOf(entry, cells), buffer);
}

QStringView addedCodes(const FieldMapping &mapping, const Cells &cells, QString &buffer)
{
    return trimBlanks(AlleenGeldigeTekens(mapping.cellOf(catalogueEntry(kCodesField), cells), buffer));
}

namespace {

// Calls visit with every comma-separated part of the text, empty ones too,
// as tokenize() gives them; a one-character search finds the commas.
template <typename Visit>
void forEachCode(QStringView text, Visit &&visit)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype comma = text.indexOf(u',', from);
        if (comma < 0) {
            visit(text.sliced(from));
            return;
        }
        visit(text.sliced(from, comma - from));
        from = comma + 1;
    }
}

} // namespace

QString extendedCodes(const QVariant &stored, QStringView added)
{
    const QString current = stored.isNull() ? QString() : stored.toString();

    // Only the codes that the stored codes do not hold yet are appended, each
    // once and without its surrounding blanks, so that importing a file again
    // does not double every code and no empty code is made. The stored codes
    // stay as they are. The codes are looked at in place, as views.
    QVarLengthArray<QStringView, 32> present;
    forEachCode(current, [&](QStringView code) { present.append(trimBlanks(code)); });
    QString remaining;
    bool anyCode = false;
    forEachCode(added, [&](QStringView code) {
        const QStringView trimmed = trimBlanks(code);
        if (trimmed.isEmpty() || present.contains(trimmed))
            return;
        if (anyCode)
            remaining += u',';
        remaining += trimmed;
        present.append(trimmed);
        anyCode = true;
    });
    if (!anyCode)
        return {};
    const QStringView appended = trimBlanks(QStringView(remaining));
    const bool separated = !trimBlanks(QStringView(current)).isEmpty();
    const qsizetype length = current.size() + (separated ? 1 : 0) + appended.size();
    if (length > kCodesLength)
        throw Error(ErrorKind::Overflow,
                    QStringLiteral("De aangevulde leverancierscodes worden %1 tekens lang; er passen er %2")
                        .arg(length)
                        .arg(kCodesLength));
    QString joined;
    joined.reserve(length);
    joined += current;
    if (separated)
        joined += u',';
    joined += appended;
    return joined;
}

} // namespace agi
