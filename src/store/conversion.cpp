/*
 * Turns values into the type a table column takes, or throws an Error that names the column, and
 * tells whether a row already holds a converted value. The const overload of convertForColumn() is
 * the full route: it settles Null, passes a fitting value through, and otherwise picks a helper by
 * column type. convertInPlace() and the assign functions try a shortcut first and fall back on
 * that route, so a shortcut must give the same result as the helper it bypasses. The assign
 * functions write their output after the conversion has succeeded. The functions keep no state
 * between calls.
 */
#include "conversion.h"

#include "value_access.h"
#include "values/error.h"
#include "values/numbers.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace agi {
namespace {

[[noreturn]] void refuse(const ColumnInfo &column, ErrorKind kind, const QString &why)
{
    // Both texts go into one arg() call, so a %1 or %2 inside a column name or reason is not taken
    // for a placeholder.
    throw Error(kind, QStringLiteral("Kolom %1: %2").arg(column.name, why));
}

// Text numbers use "." as the decimal point, whatever the regional settings.
double numberFromText(const ColumnInfo &column, const QString &text)
{
    // A plain number, the usual numeric text, is read exactly without the locale machinery.
    if (const std::optional<double> plain = plainNumber(text))
        return *plain;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // A parse that yields infinity or NaN is refused just like one that fails. The message quotes
    // at most 50 characters, so a long text cannot swamp it.
    if (!ok || !std::isfinite(value))
        refuse(column, ErrorKind::TypeMismatch, QStringLiteral("\"%1\" is geen getal").arg(text.left(50)));
    return value;
}

double numberOf(const ColumnInfo &column, const QVariant &value)
{
    switch (typeOf(value)) {
    case QMetaType::QString:
        return numberFromText(column, as<QString>(value));
    case QMetaType::Bool:
        return as<bool>(value) ? 1 : 0;
    case QMetaType::Int:
        return as<int>(value);
    case QMetaType::LongLong:
        // Above 2^53 a double cannot hold every whole number, which is why integerFor() handles
        // 64-bit integers itself before it turns to this function.
        return double(as<qlonglong>(value));
    case QMetaType::Double:
        return as<double>(value);
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // As drivers give numbers back: PostgreSQL's ODBC driver a Boolean as
        // an unsigned int, for instance.
        return value.toDouble();
    default:
        refuse(column, ErrorKind::TypeMismatch, QStringLiteral("deze waarde is geen getal"));
    }
}

qlonglong integerFor(const ColumnInfo &column, const QVariant &value, qint64 minimum, qint64 maximum)
{
    const int type = typeOf(value);
    // Compared as integers to stay exact: 9007199254740993 would become 9007199254740992 on the
    // way through double.
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        const qlonglong whole = type == QMetaType::Int ? as<int>(value) : as<qlonglong>(value);
        if (whole < minimum || whole > maximum)
            refuse(column, ErrorKind::Overflow,
                   QStringLiteral("%1 valt buiten het bereik %2 tot %3").arg(whole).arg(minimum).arg(maximum));
        return whole;
    }
    // When the range lacks 0 or 1, the Boolean goes on to numberOf() and is checked as a number:
    // false in a range of 1 to 5 becomes 0 and is refused.
    if (type == QMetaType::Bool && minimum <= 0 && maximum >= 1)
        return as<bool>(value) ? 1 : 0;
    if (type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::UShort) {
        // Whole numbers of the driver's own types, compared without a detour through double.
        const qulonglong magnitude = value.toULongLong();
        // Read as unsigned, a Short of -5 would turn into 2^64 - 5. Negative Shorts therefore take
        // the route through double below, which is exact for 16 bits. Magnitudes above the signed
        // 64-bit maximum go there too and end in the Overflow error.
        const bool negative = type == QMetaType::Short && value.toInt() < 0;
        if (!negative && magnitude <= qulonglong(std::numeric_limits<qint64>::max())) {
            const qlonglong whole = qlonglong(magnitude);
            if (whole < minimum || whole > maximum)
                refuse(column, ErrorKind::Overflow,
                       QStringLiteral("%1 valt buiten het bereik %2 tot %3").arg(whole).arg(minimum).arg(maximum));
            return whole;
        }
    }
    const double number = numberOf(column, value);
    // The range applies to the rounded number. With a range of 0 to 255, 254.5 rounds to the even
    // 254 and is accepted, while 255.5 rounds to 256 and is refused.
    if (const std::optional<qint64> whole = roundedWithin(number, minimum, maximum))
        return *whole;
    // Seventeen digits show the number as it was before rounding, so the message gives 255.5 and
    // not 256.
    refuse(column, ErrorKind::Overflow, QStringLiteral("%1 valt buiten het bereik %2 tot %3")
                                            .arg(QString::number(number, 'g', 17))
                                            .arg(minimum)
                                            .arg(maximum));
}

QString textFor(const ColumnInfo &column, const QVariant &value)
{
    QString text;
    switch (typeOf(value)) {
    case QMetaType::QString:
        text = as<QString>(value);
        break;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        text = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
        // Fifteen digits hide the binary rounding noise: the sum of 0.1 and 0.2 is stored as 0.3,
        // where 17 digits would give 0.30000000000000004.
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        break;
    default:
        refuse(column, ErrorKind::TypeMismatch, QStringLiteral("deze waarde is geen tekst"));
    }
    // A null QString would be bound as Null; an empty text is stored as such.
    if (text.isNull())
        text = QStringLiteral("");
    // A negative length means no limit. The size counts UTF-16 units, so a character outside the
    // basic plane counts as two.
    if (column.length >= 0 && text.size() > column.length)
        refuse(column, ErrorKind::Overflow,
               QStringLiteral("de tekst van %1 tekens is langer dan %2").arg(text.size()).arg(column.length));
    return text;
}

QDateTime dateTimeFor(const ColumnInfo &column, const QVariant &value)
{
    QDateTime moment;
    if (typeOf(value) == QMetaType::QDateTime)
        moment = value.toDateTime();
    else if (typeOf(value) == QMetaType::QString)
        moment = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    // The moment starts out invalid, so a value of another type, such as a number, ends here
    // together with a text that is not an ISO date-time.
    if (!moment.isValid())
        refuse(column, ErrorKind::TypeMismatch, QStringLiteral("deze waarde is geen datum en tijd"));
    return moment;
}

// Whether the value is already what the conversion would make of it.
bool fitsAsItIs(const ColumnInfo &column, const QVariant &value)
{
    const int type = typeOf(value);
    switch (column.type) {
    case ColumnType::Text:
        return type == QMetaType::QString && !as<QString>(value).isNull()
               && (column.length < 0 || as<QString>(value).size() <= column.length);
    case ColumnType::Integer:
        // An Int does not count as fitting, even within range: integerFor() has to widen it, so
        // that Integer columns yield qlonglong throughout.
        return type == QMetaType::LongLong && as<qlonglong>(value) >= column.minimum
               && as<qlonglong>(value) <= column.maximum;
    case ColumnType::Bit:
    case ColumnType::Boolean:
        return type == QMetaType::Bool;
    case ColumnType::Float:
        return type == QMetaType::Double && std::isfinite(as<double>(value));
    case ColumnType::DateTime:
        return type == QMetaType::QDateTime && as<QDateTime>(value).isValid();
    case ColumnType::Other:
        break;
    }
    return false;
}

} // namespace

void convertInPlace(const ColumnInfo &column, QVariant &value)
{
    if (fitsAsItIs(column, value))
        return;
    // A number for a whole-number column, the usual conversion, made here
    // directly, as integerFor() would make it.
    if (column.type == ColumnType::Integer && typeOf(value) == QMetaType::Double) {
        // A number outside the range is not refused here; it falls through to convertForColumn(),
        // which raises the error.
        if (const std::optional<qint64> whole = roundedWithin(as<double>(value), column.minimum, column.maximum)) {
            value = QVariant(*whole);
            return;
        }
    }
    // This must reach the const overload: the rvalue overload calls convertInPlace() itself, and
    // the two would recurse without end.
    value = convertForColumn(column, std::as_const(value));
}

void assignValue(const ColumnInfo &column, QVariant value, ColumnValue &out)
{
    // A refusal throws here, before out is touched.
    convertInPlace(column, value);
    out = ColumnValue::fromVariant(std::move(value));
}

void assignNumber(const ColumnInfo &column, double number, ColumnValue &out)
{
    // For an Integer column 2.5 is stored as 2. A number outside the range gets past both
    // shortcuts and is refused by convertForColumn(), which also serves the other column types,
    // giving the text 2.5 for a Text column.
    if (const std::optional<qint64> whole = wholeNumberFitting(column, number)) {
        out = ColumnValue(*whole);
        return;
    }
    if (floatFitsAsItIs(column, number)) {
        out = ColumnValue(number);
        return;
    }
    out = ColumnValue::fromVariant(convertForColumn(column, QVariant(number)));
}

void assignYesNo(const ColumnInfo &column, bool yes, ColumnValue &out)
{
    if (column.type == ColumnType::Bit || column.type == ColumnType::Boolean) {
        out = ColumnValue(yes);
        return;
    }
    // Other columns take the Boolean as their own type: true becomes 1 in an Integer column and
    // the text "1" in a Text column.
    out = ColumnValue::fromVariant(convertForColumn(column, QVariant(yes)));
}

void assignText(const ColumnInfo &column, QString &&text, ColumnValue &out)
{
    // The text is moved from on either path, so the caller must not count on its contents
    // afterwards. One that is too long is refused by the conversion below.
    if (!text.isNull() && textFitsAsItIs(column, text.size())) {
        out = ColumnValue(std::move(text));
        return;
    }
    out = ColumnValue::fromVariant(convertForColumn(column, QVariant(std::move(text))));
}

bool storedHolds(const ColumnInfo &column, const RowValues &original, int index, const ColumnValue &assigned)
{
    const bool storedNull = original.isNull(index);
    const bool assignedNull = assigned.isNull();
    // Null matches nothing but Null, so an empty text and Null count as different.
    if (storedNull || assignedNull)
        return storedNull && assignedNull;
    switch (original.compare(index, assigned)) {
    case RowValues::Match::Same:
        return true;
    case RowValues::Match::Different:
        return false;
    case RowValues::Match::Unknown:
        break;
    }
    // Stored in another type than assigned: compared as the column's type.
    try {
        // For example, the text "5" read from an Integer column converts to 5 and equals an
        // assigned 5.
        return ColumnValue::fromVariant(convertForColumn(column, original.value(index))) == assigned;
    } catch (const Error &) {
        // A stored value that the column's own rules refuse, such as the text "abc" in an Integer
        // column, counts as different and does not fail the comparison.
        return false;
    }
}

QVariant convertForColumn(const ColumnInfo &column, QVariant &&value)
{
    convertInPlace(column, value);
    return std::move(value);
}

QVariant convertForColumn(const ColumnInfo &column, const QVariant &value)
{
    if (isNullValue(value)) {
        // A forbidden Null is reported as a Database error, unlike the TypeMismatch and Overflow
        // of values that cannot be converted.
        if (!column.nullable)
            refuse(column, ErrorKind::Database, QStringLiteral("mag niet leeg (Null) zijn"));
        return {};
    }
    // A value that already has the column's type is taken as it is, uncopied.
    if (fitsAsItIs(column, value))
        return value;
    switch (column.type) {
    case ColumnType::Text:
        return textFor(column, value);
    case ColumnType::Integer:
        return integerFor(column, value, column.minimum, column.maximum);
    case ColumnType::Bit:
    case ColumnType::Boolean:
        // The range of 0 to 1 makes 2 an Overflow error, not true. Fractions are rounded first, so
        // 0.4 gives false.
        return integerFor(column, value, 0, 1) != 0;
    case ColumnType::Float: {
        const double number = numberOf(column, value);
        // Text has been checked for this already, but a double passes through numberOf() unchecked
        // and may be infinite or NaN.
        if (!std::isfinite(number))
            refuse(column, ErrorKind::Overflow, QStringLiteral("het getal is te groot"));
        return number;
    }
    case ColumnType::DateTime:
        return dateTimeFor(column, value);
    case ColumnType::Other:
        break;
    }
    // A column of type Other gets the value back unconverted; the Null rule above still holds for
    // it.
    return value;
}

} // namespace agi
