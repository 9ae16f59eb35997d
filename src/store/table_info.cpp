#include "table_info.h"

#include <QRegularExpression>

#include <limits>

namespace agi {

int TableInfo::indexOfUnforeseen(const QString &column) const
{
    // The same column once more, or the first again (the next row begins).
    if (nextSeen > 0 && isSeenAt(nextSeen - 1, column))
        return seen[nextSeen - 1].index;
    if (isSeenAt(0, column)) {
        nextSeen = 1;
        return seen[0].index;
    }
    if (const auto found = byData.constFind(column.constData());
        found != byData.constEnd() && seen[found.value()].name.size() == column.size()) {
        nextSeen = size_t(found.value()) + 1;
        return seen[found.value()].index;
    }
    const int index = byName.value(column.toLower(), -1);
    // Strings made anew for every row would never be seen again: keep the
    // cache to the few that recur.
    if (seen.size() >= 256) {
        seen.clear();
        byData.clear();
    }
    byData.insert(column.constData(), int(seen.size()));
    seen.push_back({column, index});
    nextSeen = seen.size();
    return index;
}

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
