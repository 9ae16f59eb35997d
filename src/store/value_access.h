#pragma once

#include <QString>
#include <QVariant>

namespace agi {

// The value's type id, read inline from the value itself: QVariant::typeId()
// is a call into Qt, made for every value several times over.
inline int typeOf(const QVariant &value)
{
    return value.data_ptr().typeId();
}

// The value as its own type; only called after checking its type.
template <typename T>
const T &as(const QVariant &value)
{
    return *static_cast<const T *>(value.constData());
}

// QVariant::isNull, with the few types a row holds decided here, without
// QVariant's generic dispatch (which costs more than the rest of reading one
// value). As there, a text is never Null, not even a null QString.
inline bool isNullValue(const QVariant &value)
{
    switch (typeOf(value)) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return false;
    default:
        return value.isNull();
    }
}

} // namespace agi
