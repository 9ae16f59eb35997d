#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <variant>

namespace agi {

// One column's value on its way to the database, already in the type its
// column takes: Null, a whole number, a floating-point number, a Boolean, a
// text, a date-time or bytes. Unlike a QVariant it is made, compared, bound
// and destroyed inline, without the type registry behind every step; only
// a value of any other type (for a column of a type the store does not
// know) is kept as the QVariant it came as.
class ColumnValue {
public:
    enum class Type : quint8 { Null, Integer, Float, Boolean, Text, DateTime, Bytes, Other };

    ColumnValue() = default;
    explicit ColumnValue(qint64 whole) : value_(whole) {}
    explicit ColumnValue(double number) : value_(number) {}
    explicit ColumnValue(bool yes) : value_(yes) {}
    explicit ColumnValue(QString text) : value_(std::move(text)) {}
    explicit ColumnValue(QDateTime moment) : value_(std::move(moment)) {}
    explicit ColumnValue(QByteArray bytes) : value_(std::move(bytes)) {}

    // A value as a conversion for a column gives it (a QString, qlonglong,
    // double, bool, QDateTime, QByteArray or Null; anything else is kept as it is).
    static ColumnValue fromVariant(QVariant value);
    QVariant toVariant() const;

    Type type() const { return Type(value_.index()); }
    bool isNull() const;

    // The value as its own type; only called after checking its type.
    qint64 integer() const { return *std::get_if<qint64>(&value_); }
    double number() const { return *std::get_if<double>(&value_); }
    bool boolean() const { return *std::get_if<bool>(&value_); }
    const QString &text() const { return *std::get_if<QString>(&value_); }
    const QDateTime &dateTime() const { return *std::get_if<QDateTime>(&value_); }
    const QByteArray &bytes() const { return *std::get_if<QByteArray>(&value_); }
    const QVariant &other() const { return *std::get_if<QVariant>(&value_); }

    // Equal in type and value, as two QVariants of the same type compare.
    bool operator==(const ColumnValue &that) const;

private:
    // In the order of Type.
    std::variant<std::monostate, qint64, double, bool, QString, QDateTime, QByteArray, QVariant> value_;
};

} // namespace agi
