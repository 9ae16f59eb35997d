#pragma once

#include "import/change_list.h"
#include "import/run_report.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;

namespace agi {

class Dialogs;

// The run report: a table of its entries and warnings (line, field, cell,
// reason, kind), sortable by any column, filtered by reason and kind, and
// saved as the batch command's CSV.
class ReportDialog : public QDialog {
    Q_OBJECT

public:
    // With a change list, it is shown in a second table of its own.
    ReportDialog(const ReportCollector &report, Dialogs &dialogs, QWidget *parent = nullptr,
                 const ChangeCollector *changes = nullptr);

    // Shows only the entries of this reason (nullopt: all) and kind (nullopt: both).
    void setFilter(std::optional<Reason> reason, std::optional<bool> warnings);
    // The entries as shown, filter applied, as written to a file.
    std::vector<ReportEntry> shownEntries() const;
    // Writes the shown entries (or every entry kept), then says how many
    // went into which file; false after a failure, which is told.
    bool saveTo(const QString &path, bool onlyShown = true);
    // Says, above everything, that the run under way waits for the dialog.
    void tellRunWaits();
    // Writes the change list; false after a failure, which is told.
    bool saveChangesTo(const QString &path);

private slots:
    void applyFilter();
    void saveAs();
    void saveChangesAs();

protected:
    // Kept on the screen it opens on, whatever the font's size.
    void showEvent(QShowEvent *event) override;

private:
    bool filtered() const;
    void confirmSaved(const QString &path, qint64 written, qint64 made, const QString &what);

    const ReportCollector &report_;
    Dialogs &dialogs_;
    QComboBox *reasons_;
    QComboBox *kinds_;
    QTableWidget *table_;
    QLabel *totals_;
    QString totalsText_;
    const ChangeCollector *changes_;
};

} // namespace agi
