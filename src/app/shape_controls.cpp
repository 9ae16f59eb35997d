// The code page and the recognised shape of the source, in the left part of
// the "Bestand lezen" group.
#include "main_window.h"
#include "window_layout.h"

#include "values/error.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QCheckBox>
#include <QStringDecoder>

namespace agi {

// Needs fraLezen_ to exist, as it is the parent that owns these controls. The list is filled
// before its change signal is connected, so building the window does not already ask for a
// preview.
void MainWindow::buildShapeControls()
{
    auto *label = new QLabel(QStringLiteral("Tekenset"), fraLezen_);
    // In pixels this is 80 x 17 at (8, 20): each number is divided by 15.
    label->setGeometry(twips(120, 300, 1200, 255));
    cboTekenset_ = new QComboBox(fraLezen_);
    cboTekenset_->setObjectName(QStringLiteral("cboTekenset"));
    cboTekenset_->setGeometry(twips(1320, 270, 2400, 300));
    cboTekenset_->setToolTip(QStringLiteral("De tekenset van een tekstbestand; een bytevolgordeteken (BOM) van UTF-8 of UTF-16 gaat altijd voor"));
    label->setBuddy(cboTekenset_);
    cboTekenset_->setAccessibleName(label->text());
    // The installation's code page first, then the ones exports are written in.
    QStringList names{QString::fromLatin1(installation_.sourceEncoding)};
    // The comparison ignores case, so an installation set to "utf-8" keeps its own spelling at the
    // top and gets no second UTF-8 entry: five items. One set to a name outside this list gives
    // six.
    for (const char *name : {"windows-1252", "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-15"}) {
        if (!names.contains(QLatin1String(name), Qt::CaseInsensitive))
            names.append(QString::fromLatin1(name));
    }
    cboTekenset_->addItems(names);

    lblHerkend_ = new QLabel(fraLezen_);
    lblHerkend_->setObjectName(QStringLiteral("lblHerkend"));
    lblHerkend_->setGeometry(twips(120, 690, 3600, 975));
    lblHerkend_->setWordWrap(true);
    lblHerkend_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHerkend_->setAccessibleName(QStringLiteral("Herkende vorm"));
    cmdHerkendeVorm_ = new QPushButton(QStringLiteral("Herkende vorm gebruiken"), fraLezen_);
    cmdHerkendeVorm_->setObjectName(QStringLiteral("cmdHerkendeVorm"));
    cmdHerkendeVorm_->setGeometry(twips(120, 1725, 2700, 375));
    cmdHerkendeVorm_->setToolTip(QStringLiteral("Zet de leesopties op de vorm die het bestand laat zien en leest het voorbeeld opnieuw"));
    // Stays off until showRecognisedShape finds a settled aspect that the options read
    // differently.
    cmdHerkendeVorm_->setEnabled(false);
    connect(cmdHerkendeVorm_, &QPushButton::clicked, this, &MainWindow::cmdHerkendeVorm_Click);
    // Connected last: the first item added to an empty combo box moves its index from -1 to 0,
    // which would already call toonVoorbeeld.
    connect(cboTekenset_, &QComboBox::currentIndexChanged, this, &MainWindow::toonVoorbeeld);
}

QByteArray MainWindow::sourceEncoding() const
{
    // Before buildShapeControls has made the box, the installation's code page stands in for the
    // choice.
    return cboTekenset_ ? cboTekenset_->currentText().toLatin1() : installation_.sourceEncoding;
}

// Shows how the file looks, and offers the shape when the options read it
// otherwise in a settled aspect.
void MainWindow::showRecognisedShape(const QString &path, bool workbook, const QString &separatorInUse)
{
    // Everything is cleared first, so that each early return below leaves no shape, text or
    // enabled button behind from the previous file.
    recognised_ = {};
    lblHerkend_->clear();
    lblHerkend_->setAccessibleDescription(QString());
    cmdHerkendeVorm_->setEnabled(false);
    if (workbook)
        return;
    try {
        // When this throws, the assignment does not happen: recognised_ keeps its cleared value
        // and the label stays empty.
        recognised_ = recogniseFile(path, sourceEncoding());
    } catch (const Error &) {
        return;
    }
    const FileShape &shape = recognised_;
    // One settled aspect is enough to show the shape; the others may still be unknown.
    const bool settled = shape.separatorSure || shape.quotesSure || shape.decimalSure || shape.titlesSure || shape.encodingSure;
    if (!settled) {
        lblHerkend_->setText(QStringLiteral("Herkend: de eerste regels zeggen niets over de vorm"));
        lblHerkend_->setAccessibleDescription(lblHerkend_->text());
        return;
    }
    lblHerkend_->setText(QStringLiteral("Herkend: %1").arg(shape.description()));
    // What the label says, for a screen reader too.
    lblHerkend_->setAccessibleDescription(lblHerkend_->text());
    const SourceFormat format = sourceFormat();
    // An aspect that is not sure never counts as a difference. A file surely cut by ; but read
    // with tabs enables the button, while a mere guess at its decimal sign does not. Code page
    // names are compared without case, so "utf-8" equals "UTF-8".
    const bool differs = (shape.separatorSure && separatorInUse != shape.separator)
                         || (shape.quotesSure && format.quotedCells != shape.quotedCells)
                         || (shape.decimalSure && format.decimalComma != shape.decimalComma)
                         || (shape.titlesSure && format.titleLines != shape.titleLines)
                         || (shape.encodingSure && sourceEncoding().compare(shape.encoding, Qt::CaseInsensitive) != 0);
    // While running_ is set the button stays off, whatever the shape says.
    cmdHerkendeVorm_->setEnabled(differs && !running_);
}

// Sets the options to the settled aspects of the shape and reads the preview once.
void MainWindow::cmdHerkendeVorm_Click()
{
    // Works on a copy, so all the options below are set from one and the same shape.
    const FileShape shape = recognised_;
    {
        // Without the blockers a changed control could read the preview while the other options
        // are still half set, as cboTekenset_ calls toonVoorbeeld on each change. They hold until
        // the inner block closes.
        const QSignalBlocker a(cboScheidingsteken_), b(cboDecimaalteken_), c(spnKopregels_), d(chkAanhalingstekens_), e(cboTekenset_);
        if (shape.separatorSure)
            cboScheidingsteken_->setCurrentIndex(cboScheidingsteken_->findData(int(shape.format().separator)));
        // Looks the entry up by its stored separator value, not by its place in the list.
        if (shape.quotesSure)
            chkAanhalingstekens_->setChecked(shape.quotedCells);
        // Index 1 of the list is the decimal comma, index 0 the other choice.
        if (shape.decimalSure)
            cboDecimaalteken_->setCurrentIndex(shape.decimalComma ? 1 : 0);
        if (shape.titlesSure)
            spnKopregels_->setValue(shape.titleLines);
        if (shape.encodingSure) {
            // MatchFixedString compares the whole text without case. A code page that is not
            // listed gives -1 and is appended: with five items it becomes index 5, which is
            // count() - 1 afterwards.
            int index = cboTekenset_->findText(QString::fromLatin1(shape.encoding), Qt::MatchFixedString);
            if (index < 0) {
                cboTekenset_->addItem(QString::fromLatin1(shape.encoding));
                index = cboTekenset_->count() - 1;
            }
            cboTekenset_->setCurrentIndex(index);
        }
    }
    // The signals are free again here, and this single call reads the preview with all options in
    // place.
    toonVoorbeeld();
}

} // namespace agi
