/*
 * Builds the window that shows a run's report and, when given one, its change list, and saves
 * either as CSV. The constructor copies the entries into table rows once and gives each row its
 * entry's index; filtering and saving go back through that index to the report, so sorting the
 * table does not disturb them. The filters hide rows rather than remove them, so the part on show
 * can be read back from the visible rows. The collectors are read again when saving, so they must
 * outlive the dialog and keep their entries in place.
 */
#include "report_dialog.h"
#include "screen_fit.h"

#include "import/report_csv.h"
#include "qt_dialogs.h"
#include "dialogs.h"
#include "values/error.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace agi {

namespace {

// Counts as the window's counters show them: plain digits, no thousands separator.
QString countText(qint64 count)
{
    return QString::number(count);
}

} // namespace
namespace {

// The order on screen. The header labels are given in this same order, so a column added here
// needs its label at the same place there. ColumnCount stands last and so equals the number of
// columns, 5.
enum Column { LineColumn, FieldColumn, CellColumn, ReasonColumn, KindColumn, ColumnCount };

// The entry's index in the report, kept on its row for saving the rows shown.
constexpr int kEntryRole = Qt::UserRole + 1;

} // namespace

// The report page is built first and stands alone when changes is null; otherwise it becomes the
// first of two tabs. Widgets made with the dialog as parent move to the page whose layout takes
// them, and Qt deletes them along with it.
ReportDialog::ReportDialog(const ReportCollector &report, Dialogs &dialogs, QWidget *parent, const ChangeCollector *changes)
    : QDialog(parent), report_(report), dialogs_(dialogs), reasons_(new QComboBox(this)), kinds_(new QComboBox(this)),
      table_(new QTableWidget(this)), totals_(new QLabel(this)), changes_(changes)
{
    setObjectName(QStringLiteral("frmVerslag"));
    setWindowTitle(QStringLiteral("Verslag van de import"));
    resize(900, 520);

    reasons_->setObjectName(QStringLiteral("cboReden"));
    // A long reason does not widen the dialog beyond the screen: the list shows it whole.
    reasons_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    reasons_->setMinimumContentsLength(24);
    reasons_->setAccessibleName(QStringLiteral("Filter op reden"));
    reasons_->addItem(QStringLiteral("Alle redenen"), -1);
    // Only reasons that occur get a line, with their count behind them. The item's data is the
    // reason's own number, from 0 up, which leaves -1 free to mean no filter.
    for (int r = 0; r < kReasonCount; ++r) {
        if (report_.count(Reason(r)) > 0)
            reasons_->addItem(QStringLiteral("%1 (%2)").arg(reasonText(Reason(r))).arg(report_.count(Reason(r))), r);
    }
    kinds_->setObjectName(QStringLiteral("cboSoort"));
    kinds_->setAccessibleName(QStringLiteral("Filter op soort"));
    kinds_->addItem(QStringLiteral("Fouten en waarschuwingen"), -1);
    // The data equal int(entry.isWarning()), 0 for an error and 1 for a warning, so applyFilter
    // compares them directly.
    kinds_->addItem(QStringLiteral("Alleen fouten"), 0);
    kinds_->addItem(QStringLiteral("Alleen waarschuwingen"), 1);
    // Connected after both lists are filled: the first addItem already changes the current index,
    // and applyFilter would then run before the table has its rows and totalsText_ its text.
    connect(reasons_, &QComboBox::currentIndexChanged, this, &ReportDialog::applyFilter);
    connect(kinds_, &QComboBox::currentIndexChanged, this, &ReportDialog::applyFilter);

    table_->setObjectName(QStringLiteral("tblVerslag"));
    table_->setAccessibleName(QStringLiteral("Overgeslagen stappen en waarschuwingen"));
    // Tab leaves the table for the buttons, as everywhere else in the dialog.
    table_->setTabKeyNavigation(false);
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("Regel"), QStringLiteral("Veld"), QStringLiteral("Waarde"),
                                       QStringLiteral("Reden"), QStringLiteral("Soort")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // The reason column takes the width left over, so the last column must not stretch as well.
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(ReasonColumn, QHeaderView::Stretch);
    const std::vector<ReportEntry> &entries = report_.entries();
    table_->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        const ReportEntry &entry = entries[size_t(row)];
        auto *line = new QTableWidgetItem;
        line->setData(Qt::DisplayRole, entry.line); // sorted as a number
        // Sorting moves whole rows, so a row's number stops matching its index in entries(); the
        // index travels with this item. After a sort row 0 may hold entry 7, and its data still
        // says 7.
        line->setData(kEntryRole, row);
        table_->setItem(row, LineColumn, line);
        table_->setItem(row, FieldColumn, new QTableWidgetItem(entry.field));
        table_->setItem(row, CellColumn, new QTableWidgetItem(entry.cell));
        table_->setItem(row, ReasonColumn, new QTableWidgetItem(entry.reasonWithDetail()));
        table_->setItem(row, KindColumn, new QTableWidgetItem(entry.isWarning() ? QStringLiteral("waarschuwing") : QStringLiteral("fout")));
    }
    table_->resizeColumnsToContents();
    widenToHeaders(table_);
    // Switched on after the rows are filled: with sorting active, an item set in the sorted column
    // can move its row at once, and the entry's other cells would land in a different row.
    table_->setSortingEnabled(true);
    table_->sortByColumn(LineColumn, Qt::AscendingOrder);
    // Slots run in the order they were connected. The table's own sort was connected by
    // setSortingEnabled, so the widths are measured on the rows in their new order.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, table_, [this] {
        table_->resizeColumnsToContents();
        widenToHeaders(table_);
    });

    // One failure and three warnings give "1 fout (overgeslagen stappen), 3 waarschuwingen"; zero
    // takes the plural.
    QString totals = QStringLiteral("%1 %2 (overgeslagen stappen), %3 %4")
                         .arg(countText(report_.failures()),
                              report_.failures() == 1 ? QStringLiteral("fout") : QStringLiteral("fouten"),
                              countText(report_.warnings()),
                              report_.warnings() == 1 ? QStringLiteral("waarschuwing") : QStringLiteral("waarschuwingen"));
    // The report may count more than it keeps: with 1200 counted and 1000 kept, the line ends in
    // "; de eerste 1000 worden getoond".
    if (qint64(entries.size()) < report_.failures() + report_.warnings())
        totals += QStringLiteral("; de eerste %1 worden getoond").arg(countText(qint64(entries.size())));
    // Kept apart from the label, because applyFilter puts its own count behind this text and needs
    // it unchanged when the filter is lifted.
    totalsText_ = totals;
    totals_->setText(totals);

    auto *buttons = new QDialogButtonBox(this);
    // The action role neither accepts nor rejects, so the dialog stays open after saving.
    QPushButton *save = buttons->addButton(QStringLiteral("Opslaan als\u2026"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("cmdOpslaan"));
    connect(save, &QPushButton::clicked, this, &ReportDialog::saveAs);
    // Enter in a filter is no click on a button.
    save->setAutoDefault(false);

    auto *reportPage = new QWidget(this);
    auto *filters = new QHBoxLayout;
    // The labels name the filters for a screen reader too.
    auto *reasonLabel = new QLabel(QStringLiteral("Reden:"), reportPage);
    reasonLabel->setBuddy(reasons_);
    filters->addWidget(reasonLabel);
    filters->addWidget(reasons_, 1);
    auto *kindLabel = new QLabel(QStringLiteral("Soort:"), reportPage);
    kindLabel->setBuddy(kinds_);
    filters->addWidget(kindLabel);
    filters->addWidget(kinds_);
    auto *reportLayout = new QVBoxLayout(reportPage);
    reportLayout->addLayout(filters);
    reportLayout->addWidget(table_, 1);
    reportLayout->addWidget(totals_);
    reportLayout->addWidget(buttons);

    // In a box of its own outside the report page, so that it stays in view on both tabs. Close
    // carries the reject role, hence the rejected signal.
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Sluiten"));
    close->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("cmdSluiten"));
    close->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    // From here on changes_ is not null; the code below relies on this return.
    if (!changes_) {
        layout->addWidget(reportPage, 1);
        layout->addWidget(close);
        return;
    }

    // The change list: every column a line created or changed, old and new.
    auto *changesPage = new QWidget(this);
    auto *changeTable = new QTableWidget(changesPage);
    changeTable->setObjectName(QStringLiteral("tblWijzigingen"));
    changeTable->setAccessibleName(QStringLiteral("Wijzigingen"));
    changeTable->setTabKeyNavigation(false);
    // Must agree with the six labels and with the column numbers 0 to 5 used in the loop.
    changeTable->setColumnCount(6);
    changeTable->setHorizontalHeaderLabels({QStringLiteral("Regel"), QStringLiteral("Artikelgroep"), QStringLiteral("Actie"),
                                            QStringLiteral("Kolom"), QStringLiteral("Oud"), QStringLiteral("Nieuw")});
    changeTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    changeTable->verticalHeader()->hide();
    const std::vector<ChangeEntry> &list = changes_->changes();
    changeTable->setRowCount(int(list.size()));
    for (int row = 0; row < int(list.size()); ++row) {
        const ChangeEntry &change = list[size_t(row)];
        // A number stored as a number sorts 9 before 10; as text, 10 would come first.
        auto number = [](int value) {
            auto *item = new QTableWidgetItem;
            item->setData(Qt::DisplayRole, value);
            return item;
        };
        changeTable->setItem(row, 0, number(change.line));
        changeTable->setItem(row, 1, number(change.group));
        changeTable->setItem(row, 2, new QTableWidgetItem(actionText(change.action)));
        changeTable->setItem(row, 3, new QTableWidgetItem(change.column));
        changeTable->setItem(row, 4, new QTableWidgetItem(change.oldValue));
        changeTable->setItem(row, 5, new QTableWidgetItem(change.newValue));
    }
    changeTable->resizeColumnsToContents();
    widenToHeaders(changeTable);
    changeTable->horizontalHeader()->setStretchLastSection(true);
    // After the loop for the same reason as in the report table: rows must not move while they are
    // being filled.
    changeTable->setSortingEnabled(true);
    // The rows shown first after a sort are other rows: sized again.
    connect(changeTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, changeTable, [changeTable] {
        changeTable->resizeColumnsToContents();
        widenToHeaders(changeTable);
    });
    auto *changeButtons = new QDialogButtonBox(changesPage);
    QPushButton *saveChanges = changeButtons->addButton(QStringLiteral("Opslaan als\u2026"), QDialogButtonBox::ActionRole);
    saveChanges->setObjectName(QStringLiteral("cmdWijzigingenOpslaan"));
    connect(saveChanges, &QPushButton::clicked, this, &ReportDialog::saveChangesAs);
    saveChanges->setAutoDefault(false);
    auto *changesLayout = new QVBoxLayout(changesPage);
    changesLayout->addWidget(changeTable, 1);
    QString changeTotals = QStringLiteral("%1 gewijzigde kolommen").arg(countText(changes_->count()));
    if (qint64(list.size()) < changes_->count())
        changeTotals += QStringLiteral("; de eerste %1 worden getoond").arg(countText(qint64(list.size())));
    changesLayout->addWidget(new QLabel(changeTotals, changesPage));
    changesLayout->addWidget(changeButtons);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabVerslag"));
    tabs->addTab(reportPage, QStringLiteral("Verslag"));
    tabs->addTab(changesPage, QStringLiteral("Wijzigingen"));
    layout->addWidget(tabs, 1);
    layout->addWidget(close);
}

// Done when shown rather than in the constructor, since only then are the layout's size and the
// screen settled. It runs again at a later show.
void ReportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitIntoScreen(this);
}

// The constructor gives the dialog a QVBoxLayout with or without tabs, so index 0 lies above
// either. Each call adds another label, so one call per dialog is enough.
void ReportDialog::tellRunWaits()
{
    setWindowTitle(QStringLiteral("Verslag van de import (de import wacht)"));
    auto *waits = new QLabel(QStringLiteral("De import wacht tot dit venster is gesloten."), this);
    waits->setObjectName(QStringLiteral("lblImportWacht"));
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(0, waits);
}

// A reason that does not occur is not in the list: findData returns -1, and max makes that index
// 0, all reasons. The closing applyFilter covers the case where neither index changes and no
// signal comes.
void ReportDialog::setFilter(std::optional<Reason> reason, std::optional<bool> warnings)
{
    reasons_->setCurrentIndex(std::max(0, reasons_->findData(reason ? int(*reason) : -1)));
    kinds_->setCurrentIndex(std::max(0, kinds_->findData(warnings ? int(*warnings) : -1)));
    applyFilter();
}

// Goes over the rows as they are sorted now and hides those that fail either filter; a negative
// value lets everything pass. The number after "van" counts the entries kept, while totalsText_
// gives the run's full counts.
void ReportDialog::applyFilter()
{
    const int reason = reasons_->currentData().toInt();
    const int kind = kinds_->currentData().toInt();
    const std::vector<ReportEntry> &entries = report_.entries();
    int shownRows = 0;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const ReportEntry &entry = entries[size_t(table_->item(row, LineColumn)->data(kEntryRole).toInt())];
        const bool shown = (reason < 0 || int(entry.reason) == reason) && (kind < 0 || int(entry.isWarning()) == kind);
        table_->setRowHidden(row, !shown);
        shownRows += shown ? 1 : 0;
    }
    // Under a filter, how much of it is on show ("0 van 3 getoond").
    totals_->setText(filtered() ? QStringLiteral("%1; %2 van %3 getoond")
                                      .arg(totalsText_, countText(shownRows), countText(qint64(entries.size())))
                                : totalsText_);
}

// Zero is a real choice (the first reason, or errors alone), so the test is for 0 and up, not for
// above 0.
bool ReportDialog::filtered() const
{
    return reasons_->currentData().toInt() >= 0 || kinds_->currentData().toInt() >= 0;
}

// written is what went into the file, made what the run produced. With 1000 of 1200 the second
// sentence is added; with equal numbers it is left out.
void ReportDialog::confirmSaved(const QString &path, qint64 written, qint64 made, const QString &what)
{
    // The three values go into one arg call, so a path that itself contains "%1" is not filled in
    // again.
    QString text = QStringLiteral("%1 %2 opgeslagen in %3.").arg(countText(written), what, path);
    if (written < made)
        text += QStringLiteral(" Het venster houdt de eerste %1 van %2 bij; artikelgroep-batch met --verslag of "
                               "--wijzigingen schrijft ze alle.")
                    .arg(countText(written), countText(made));
    dialogs_.showMessage(text, MessageIcon::Information);
}

// Follows the order on screen, so a sorted table gives a list sorted the same way.
std::vector<ReportEntry> ReportDialog::shownEntries() const
{
    std::vector<ReportEntry> shown;
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (!table_->isRowHidden(row))
            shown.push_back(report_.entries()[size_t(table_->item(row, LineColumn)->data(kEntryRole).toInt())]);
    }
    return shown;
}

// With onlyShown false every entry kept is written, in the report's order and whatever the filter.
// Only an Error is caught and told; another exception passes on to the caller.
bool ReportDialog::saveTo(const QString &path, bool onlyShown)
{
    try {
        const std::vector<ReportEntry> entries = onlyShown ? shownEntries() : report_.entries();
        writeReportCsv(path, entries);
        // For the shown part both numbers are the same: what the filter left out was the user's
        // choice, and the sentence about a shortened list would be wrong there.
        confirmSaved(path, qint64(entries.size()), onlyShown ? qint64(entries.size()) : report_.failures() + report_.warnings(),
                     QStringLiteral("meldingen"));
        return true;
    } catch (const Error &e) {
        dialogs_.showMessage(e.message(), MessageIcon::Information);
        return false;
    }
}

// Without a change list it writes an empty list with a default ChangeRun, instead of following the
// null pointer.
bool ReportDialog::saveChangesTo(const QString &path)
{
    try {
        const std::vector<ChangeEntry> list = changes_ ? changes_->changes() : std::vector<ChangeEntry>();
        // A copy, so that the counts filled in below go into the file and leave the collector as
        // it was.
        ChangeRun run = changes_ ? changes_->run() : ChangeRun();
        // A list the window cut short says so: an undo then refuses it.
        if (changes_ && qint64(list.size()) < changes_->count()) {
            run.kept = qint64(list.size());
            run.made = changes_->count();
        }
        writeChangesCsv(path, run, list);
        confirmSaved(path, qint64(list.size()), changes_ ? changes_->count() : 0, QStringLiteral("wijzigingen"));
        return true;
    } catch (const Error &e) {
        dialogs_.showMessage(e.message(), MessageIcon::Information);
        return false;
    }
}

// An empty path means no file was chosen: nothing is written and nothing is said.
void ReportDialog::saveChangesAs()
{
    const QString path = dialogs_.chooseSaveFile(QStringLiteral("wijzigingen.csv"));
    if (!path.isEmpty())
        saveChangesTo(path);
}

// The question comes before the file choice and is skipped when no filter is set; saveTo then gets
// false and writes every entry kept.
void ReportDialog::saveAs()
{
    // A filter on show may mean the part or the whole: asked, not guessed.
    const bool onlyShown = filtered() && dialogs_.ask(QStringLiteral("Alleen de getoonde regels opslaan?"));
    const QString path = dialogs_.chooseSaveFile(QStringLiteral("verslag.csv"));
    if (!path.isEmpty())
        saveTo(path, onlyShown);
}

} // namespace agi
