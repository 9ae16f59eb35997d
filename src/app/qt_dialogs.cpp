#include "qt_dialogs.h"

#include "dutch_dates.h"
#include "report_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace agi {
namespace {

// A short message would make its box narrower than its title, which the
// window manager then cuts ("Art… port"): the box is held at least as wide
// as the title by an empty row under its contents. (A minimum width on the
// text's label instead fixes the box at that width and cuts longer texts.)
void roomForTitle(QMessageBox &box)
{
    // A dialog is a window of its own, which takes no font from its parent:
    // it is given the window's.
    if (box.parentWidget())
        box.setFont(box.parentWidget()->font());
    // The title as a window manager draws it (often larger and bold), with
    // the frame's icon and its three buttons beside it.
    const int title = box.fontMetrics().horizontalAdvance(applicationTitle()) * 5 / 4 + box.fontMetrics().height() * 7;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1, grid->columnCount());
    // A screen reader reads the text as one line: its line ends (some
    // messages keep their CR LF) are blanks there.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(label->text().simplified());
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral("Artikelgroep import");
}

void QtDialogs::showMessage(const QString &text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon, applicationTitle(),
                    text, QMessageBox::Ok, parent_);
    roomForTitle(box);
    box.exec();
}

bool QtDialogs::ask(const QString &question, const QString &note)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), question, QMessageBox::Yes | QMessageBox::No, parent_);
    box.setInformativeText(note);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nee"));
    box.setDefaultButton(QMessageBox::No);
    roomForTitle(box);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::offerReport(const QString &text)
{
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, parent_);
    QPushButton *view = box.addButton(QStringLiteral("Verslag bekijken"), QMessageBox::ActionRole);
    roomForTitle(box);
    box.exec();
    return box.clickedButton() == view;
}

void QtDialogs::showReport(const ReportCollector &report, const ChangeCollector *changes)
{
    ReportDialog dialog(report, *this, parent_, changes);
    if (parent_)
        dialog.setFont(parent_->font());
    dialog.exec();
}

void QtDialogs::showUndoReport(const ReportCollector &report, const ChangeCollector *changes)
{
    ReportDialog dialog(report, *this, parent_, changes);
    if (parent_)
        dialog.setFont(parent_->font());
    dialog.setWindowTitle(QStringLiteral("Verslag van het terugdraaien"));
    dialog.exec();
}

void QtDialogs::showReportDuringRun(const ReportCollector &report, const ChangeCollector *changes)
{
    ReportDialog dialog(report, *this, parent_, changes);
    if (parent_)
        dialog.setFont(parent_->font());
    dialog.tellRunWaits();
    dialog.exec();
}

QString QtDialogs::chooseSaveFile(const QString &suggestedName)
{
    // Mapping files and CSV files each get their own filter.
    const QString filter = suggestedName.endsWith(QStringLiteral(".ini"))
        ? QStringLiteral("Koppelingen (*.ini);;Alle bestanden (*)")
        : QStringLiteral("CSV-bestanden (*.csv);;Alle bestanden (*)");
    // Titled by what is saved: a mapping, a change list, a report.
    const QString title = suggestedName.endsWith(QStringLiteral(".ini"))        ? QStringLiteral("Koppeling opslaan")
                          : suggestedName.startsWith(QStringLiteral("wijzigingen")) ? QStringLiteral("Wijzigingenlijst opslaan")
                          : suggestedName.startsWith(QStringLiteral("verslag"))     ? QStringLiteral("Verslag opslaan")
                                                                                    : QStringLiteral("Opslaan als");
    QFileDialog dialog(parent_, title, suggestedName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    showDatesInDutch(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

FileChoice QtDialogs::chooseMappingFile()
{
    // Where "Koppeling opslaan…" proposes its file, with the same filter.
    QFileDialog dialog(parent_, QStringLiteral("Koppeling laden"), QString(), QStringLiteral("Koppelingen (*.ini);;Alle bestanden (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    showDatesInDutch(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {FileChoice::Result::Cancelled, {}, {}};
    return {FileChoice::Result::Chosen, QDir::toNativeSeparators(dialog.selectedFiles().first()), {}};
}

QString QtDialogs::chooseExportFile()
{
    const QString workbook = QStringLiteral("Werkboek (*.xlsx)");
    const QString text = QStringLiteral("Tekstbestand (*.csv)");
    QFileDialog dialog(parent_, QStringLiteral("Exporteren"), QStringLiteral("artikelgroepen.xlsx"), workbook + QStringLiteral(";;") + text);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // The name follows the type chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, text](const QString &filter) {
        dialog.setDefaultSuffix(filter == text ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    showDatesInDutch(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

FileChoice QtDialogs::chooseChangeList()
{
    QFileDialog dialog(parent_, QStringLiteral("Wijzigingenlijst kiezen"), QString(),
                        QStringLiteral("Wijzigingenlijsten (*.csv *.csv.onvolledig);;Alle bestanden (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    showDatesInDutch(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {FileChoice::Result::Cancelled, {}, {}};
    return {FileChoice::Result::Chosen, QDir::toNativeSeparators(dialog.selectedFiles().first()), {}};
}

bool QtDialogs::confirm(const QString &question, const QString &accept, const QString &reject)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), question, QMessageBox::NoButton, parent_);
    QPushButton *yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(reject, QMessageBox::RejectRole);
    // What stores nothing is the default.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    roomForTitle(box);
    box.exec();
    return box.clickedButton() == yes;
}

FileChoice QtDialogs::chooseFile(const QString &startFolder)
{
    // No title, no filter and no proposed name; a typed name need not exist.
    QFileDialog dialog(parent_);
    if (parent_)
        dialog.setFont(parent_->font());
    dialog.setDirectory(startFolder);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    showDatesInDutch(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {FileChoice::Result::Cancelled, {}, {}};
    return {FileChoice::Result::Chosen, QDir::toNativeSeparators(dialog.selectedFiles().first()), {}};
}

} // namespace agi
