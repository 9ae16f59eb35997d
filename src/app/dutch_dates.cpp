/*
 * Puts a proxy over the file dialog's model that replaces only the displayed date text, and lets
 * the date column grow to fit it.
 */
#include "dutch_dates.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace agi {
namespace {

// The file system model's columns: name, size, type, date modified.
constexpr int kDateColumn = 3;

class DutchDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == kDateColumn && role == Qt::DisplayRole) {
            // The cast gives null when the source is no QFileSystemModel; the base class then
            // supplies the text.
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                static const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
                return dutch.toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void showDatesInDutch(QFileDialog &dialog)
{
    dialog.setProxyModel(new DutchDates(&dialog));
    // Qt's own dialog names its detail view "treeView"; where no such child is found, the column
    // is left alone.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
        details->header()->setSectionResizeMode(kDateColumn, QHeaderView::ResizeToContents);
}

} // namespace agi
