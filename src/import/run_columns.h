#pragma once

#include "field_catalogue.h"
#include "store/table_info.h"

#include <QStringList>

#include <array>
#include <memory>

namespace agi {

// The columns of the article-group table that a run writes, resolved to
// their indices once for the table as it was opened, not for every value.
struct RunColumns {
    std::array<int, kFieldCount> field{}; // by catalogue number - 1
    int kladblok = -1, uid = -1, created = -1, updated = -1;
    std::shared_ptr<const TableInfo> resolvedFor;

    int of(const CatalogueEntry &entry) const { return field[size_t(entry.number - 1)]; }

    // Resolves the columns against the table; returns the names it lacks.
    // A table that lacks any is not the article-group table the tool is made
    // for: every line would silently lose those fields.
    QStringList resolve(const std::shared_ptr<const TableInfo> &table)
    {
        QStringList missing;
        auto find = [&](const QString &name) {
            const int index = table->indexOf(name);
            if (index < 0)
                missing.append(name);
            return index;
        };
        for (const CatalogueEntry &entry : Veldcatalogus)
            field[size_t(entry.number - 1)] = find(entry.columnName());
        kladblok = find(runColumn(kKladblokColumn));
        uid = find(runColumn(kUidColumn));
        created = find(runColumn(kCreatedColumn));
        updated = find(runColumn(kUpdatedColumn));
        resolvedFor = table;
        return missing;
    }
};

} // namespace agi
