#pragma once

#include <QVariant>

namespace agi {

// The value's type id. (QVariant's typeId() goes through an out-of-line
// metaType(); reading Qt's internal data instead saved nothing measurable:
// 200,000 lines of 27 fields per 100 took 1.87 s with it, 1.79 s without.)
inline int typeOf(const QVariant &value)
{
    return value.typeId();
}

// The value as its own type; only called after checking its type.
template <typename T>
const T &as(const QVariant &value)
{
    return *static_cast<const T *>(value.constData());
}

// QVariant::isNull for the few types a row holds, decided without QVariant's
// generic dispatch. As there, a text is never Null, not even a null QString.
inline bool isNullValue(const QVariant &value, int type)
{
    switch (type) {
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

inline bool isNullValue(const QVariant &value)
{
    return isNullValue(value, typeOf(value));
}

} // namespace agi
