#include "table_info.h"

#include <QRegularExpression>

#include <limits>

namespace agi {

ColumnInfo columnFromDeclaredType(const QString &name, const QString &declaredType, bool nullable)
{
    ColumnInfo column;
    column.name = name;
    column.nullable = nullable;
    const QString type = declaredType.trimmed().toLower();
    static const QRegularExpression lengthPattern(QStringLiteral("\\(\\s*(\\d+)"));
    const auto match = lengthPattern.match(type);
    const QString base = type.section(u'(', 0, 0).trimmed();

    auto integer = [&](qint64 minimum, qint64 maximum) {
        column.type = ColumnType::Integer;
        column.minimum = minimum;
        column.maximum = maximum;
    };
    if (base == u"bit") {
        column.type = ColumnType::Bit;
        column.minimum = 0;
        column.maximum = 1;
    } else if (base == u"boolean" || base == u"bool") {
        column.type = ColumnType::Boolean;
    } else if (base == u"tinyint") {
        integer(0, 255);
    } else if (base == u"smallint") {
        integer(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    } else if (base == u"int" || base == u"mediumint") {
        integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    } else if (base == u"integer" || base == u"bigint") {
        integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    } else if (base.contains(QStringLiteral("char")) || base == u"text" || base == u"clob") {
        column.type = ColumnType::Text;
        column.length = match.hasMatch() && base != u"text" ? match.captured(1).toLongLong() : -1;
    } else if (base == u"real" || base == u"float" || base.startsWith(QStringLiteral("double"))
               || base == u"numeric" || base == u"decimal" || base == u"money") {
        column.type = ColumnType::Float;
    } else if (base.startsWith(QStringLiteral("datetime")) || base.startsWith(QStringLiteral("timestamp"))
               || base == u"date" || base == u"smalldatetime") {
        column.type = ColumnType::DateTime;
    }
    return column;
}

} // namespace agi
