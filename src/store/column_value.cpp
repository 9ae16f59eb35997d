/*
 * Converts column values between QVariant and the inline variant, and compares them. The type tag
 * decides everything: fromVariant() picks the alternative from the QVariant's exact type, and the
 * other methods switch on it before they use the matching accessor. No value is converted from one
 * type to another on the way.
 */
#include "column_value.h"

#include "value_access.h"

namespace agi {

ColumnValue ColumnValue::fromVariant(QVariant value)
{
    switch (typeOf(value)) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::LongLong:
        return ColumnValue(qint64(as<qlonglong>(value)));
    case QMetaType::Double:
        return ColumnValue(as<double>(value));
    case QMetaType::Bool:
        return ColumnValue(as<bool>(value));
    case QMetaType::QString:
        return ColumnValue(as<QString>(value));
    case QMetaType::QDateTime:
        return ColumnValue(as<QDateTime>(value));
    case QMetaType::QByteArray:
        return ColumnValue(as<QByteArray>(value));
    // An int also ends up here, as only a qlonglong counts as Integer. The variant is assigned
    // directly because no constructor takes a QVariant.
    default: {
        ColumnValue kept;
        kept.value_ = std::move(value);
        return kept;
    }
    }
}

QVariant ColumnValue::toVariant() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QVariant(qlonglong(integer()));
    case Type::Float:
        return QVariant(number());
    case Type::Boolean:
        return QVariant(boolean());
    case Type::Text:
        return QVariant(text());
    case Type::DateTime:
        return QVariant(dateTime());
    case Type::Bytes:
        return QVariant(bytes());
    case Type::Other:
        return other();
    }
    // Reached only if the type matches none of the cases, such as a variant left without a value.
    return {};
}

bool ColumnValue::isNull() const
{
    // As QVariant::isNull for the types a row holds: a text is never Null,
    // not even a null QString.
    return type() == Type::Null || (type() == Type::Other && isNullValue(other()));
}

bool ColumnValue::operator==(const ColumnValue &that) const
{
    // An Integer 1 and a Float 1.0 therefore differ. The accessors below need equal types, since
    // each reads its own alternative without a check.
    if (type() != that.type())
        return false;
    switch (type()) {
    case Type::Null:
        return true;
    case Type::Integer:
        return integer() == that.integer();
    case Type::Float:
        return number() == that.number();
    case Type::Boolean:
        return boolean() == that.boolean();
    case Type::Text:
        return text() == that.text();
    case Type::DateTime:
        return dateTime() == that.dateTime();
    case Type::Bytes:
        return bytes() == that.bytes();
    case Type::Other:
        return other() == that.other();
    }
    return false;
}

} // namespace agi
