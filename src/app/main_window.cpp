#include "main_window.h"
#include "run_beside.h"
#include "accessible_names.h"
#include "export/export_run.h"
#include "store/statement_timer.h"

#include "clickable_label.h"
#include "current_column_delegate.h"
#include "embedded_font.h"
#include "elided_label.h"
#include "import/field_catalogue.h"
#include "import/mapping_file.h"
#include "import/start_check.h"
#include "qt_dialogs.h"
#include "source/preview.h"
#include "values/error.h"
#include "values/numbers.h"
#include "values/text.h"
#include "window_icon.h"
#include "window_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QComboBox>
#include <QGroupBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QEventLoop>
#include <QTableWidget>

namespace agi {
namespace {

template <typename Widget>
Widget *place(Widget *widget, const char *name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QString versionText()
{
    return trimBlanks(QStringLiteral("%1:%2:%3").arg(AGI_VERSION_MAJOR).arg(AGI_VERSION_MINOR).arg(AGI_VERSION_PATCH));
}

} // namespace

MainWindow::MainWindow(Installation installation, Dialogs *dialogs, QWidget *parent)
    : QWidget(parent), installation_(std::move(installation)), dialogs_(dialogs),
      endProgram_([this] {
          hide();
          QCoreApplication::exit(0);
      }),
      clock_([local = std::make_shared<LocalClock>()] { return local->now(); })
{
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    setObjectName(QStringLiteral("frmMain"));
    installAccessibleComboBoxNames();
    buildControls();
    // Where each control stands at the window's own size: the window may
    // grow from there (see resizeEvent), never shrink below it.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        baseGeometry_.insert(child, child->geometry());

    // The load: settle the connection settings, then write the caption.
    BepaalInstellingen(installation_, settings_);
    store_ = std::make_unique<Store>(installation_, settings_);
    setWindowTitle(QStringLiteral("Varnix ArtikelGroep import programma voor Textbestanden. Versie: ") + versionText()
                   + QStringLiteral(" [") + trimBlanks(settings_.Servernaam) + u'\\' + trimBlanks(settings_.Databasenaam)
                   + u']');
    setWindowIcon(windowIcon());
}

MainWindow::~MainWindow() = default;

// Larger than its own size, the window gives the room to the preview grid;
// what stands below the grid moves down with it. At its own size every control stands where it always does.
void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (baseGeometry_.isEmpty())
        return;
    const QSize extra = (size() - minimumSize()).expandedTo(QSize(0, 0));
    const int gridBottom = baseGeometry_.value(ListView1_).bottom();
    for (auto it = baseGeometry_.cbegin(); it != baseGeometry_.cend(); ++it) {
        QRect place = it.value();
        if (it.key() == ListView1_)
            place.adjust(0, 0, extra.width(), extra.height());
        else if (place.top() > gridBottom)
            place.translate(0, extra.height());
        it.key()->setGeometry(place);
    }
}

void MainWindow::buildControls()
{
    const QSize base(kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
    setMinimumSize(base);
    resize(base);
    // The layout is measured for a small dialog font; an Arial-like face at
    // 7.5 points fits every caption into its place.
    QFont dialogFont = font();
    // The face the layout is measured for, shipped inside the program: every
    // caption fits whatever fonts the machine has.
    dialogFont.setFamilies({embeddedFontFamily(), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    dialogFont.setPointSizeF(7.5);
    setFont(dialogFont);

    cmdZoekBestand_ = place(new QPushButton(QStringLiteral("|Zoek bestand"), this), "cmdZoekBestand", twips(240, 240, 1695, 375));
    // (The caption keeps its bar; a screen reader reads the button's name.)
    cmdZoekBestand_->setAccessibleName(QStringLiteral("Zoek bestand"));
    lblBestand_ = place(new ElidedLabel(QStringLiteral("Zoek bestand eerst op"), this), "lblBestand", twips(2280, 360, 5175, 255));
    ListView1_ = place(new QTableWidget(this), "ListView1", twips(120, 840, 13815, 2295));
    ListView1_->setAccessibleName(QStringLiteral("Voorbeeld van het bestand"));
    ListView1_->verticalHeader()->hide();
    ListView1_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    ListView1_->setShowGrid(false);
    ListView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1_->setWordWrap(false);
    ListView1_->horizontalHeader()->setSectionsClickable(true);
    ListView1_->horizontalHeader()->setHighlightSections(false);
    ListView1_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(ListView1_->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::ListView1_ColumnClick);
    // Tab leaves the grid (the arrow keys move inside it); Enter takes the
    // current cell's column as a header click does.
    ListView1_->setTabKeyNavigation(false);
    ListView1_->installEventFilter(this);
    ListView1_->setItemDelegate(new CurrentColumnDelegate(ListView1_));
    connect(cmdZoekBestand_, &QPushButton::clicked, this, &MainWindow::cmdZoekBestand_Click);

    place(new QLabel(QStringLiteral("Geselecteerde kolom"), this), "Label16", twips(240, 3360, 1935, 255));
    lblGeselecteerdeKolom_ = place(new QLabel(this), "lblGeselecteerdeKolom", twips(2400, 3240, 495, 495));
    lblGeselecteerdeKolom_->setAccessibleName(QStringLiteral("Geselecteerde kolom: "));
    lblGeselecteerdeKolom_->setAlignment(Qt::AlignCenter);
    QFont selectedFont(QStringLiteral("MS Sans Serif"));
    selectedFont.setPointSizeF(13.5);
    lblGeselecteerdeKolom_->setFont(selectedFont);
    // Framed, so that it is seen before the first header click.
    lblGeselecteerdeKolom_->setFrameStyle(QFrame::Box | QFrame::Plain);

    // The 27 field labels and their boxes, from the catalogue and the layout table.
    for (const FieldPlace &placeOf : kFieldPlaces) {
        const CatalogueEntry *entry = nullptr;
        for (const CatalogueEntry &candidate : Veldcatalogus) {
            if (qstrcmp(candidate.label, placeOf.label) == 0)
                entry = &candidate;
        }
        Q_ASSERT(entry);
        auto *label = place(new ClickableLabel(entry->captionText(), this), entry->label,
                            twips(placeOf.rightColumn ? kRightLabel : kLeftLabel, placeOf.top, kFieldLabelWidth, kFieldLabelHeight));
        auto *box = place(new QLineEdit(this), entry->box,
                          twips(placeOf.rightColumn ? kRightBox : kLeftBox, placeOf.top, kFieldBoxWidth, kFieldBoxHeight));
        box->setAlignment(Qt::AlignCenter);
        // A screen reader names the box by its label.
        label->setBuddy(box);
        box->setAccessibleName(entry->captionText());
        fieldLabels_.insert(entry->labelName(), label);
        boxes_.insert(entry->boxName(), box);
        boxOfEntry_[size_t(entry->number - 1)] = box;
        // The two-click mapping, told where it is done.
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(QStringLiteral("Klik om de geselecteerde kolom in te vullen"));
        // A label click copies the selected column into the label's own box;
        // from the keyboard, Insert in the box does the same.
        connect(label, &ClickableLabel::clicked, this, [this, box] { box->setText(lblGeselecteerdeKolom_->text()); });
        box->setToolTip(QStringLiteral("Insert: de geselecteerde kolom invullen"));
        box->installEventFilter(this);
    }

    CheckOmschrijvingOverschrijven_ = place(new QCheckBox(QStringLiteral("Omschrijving vervangen"), this),
                                            "CheckOmschrijvingOverschrijven", twips(3360, 3960, 2655, 495));
    CheckAldoccodesVervangen_ = place(new QCheckBox(QStringLiteral("Vervangen (Aan); Aanvullen (Uit)"), this),
                                      "CheckAldoccodesVervangen", twips(3360, 6120, 3255, 495));

    for (const CounterPlace &counter : kCounterPlaces) {
        place(new QLabel(QString::fromUtf8(counter.caption), this), counter.captionLabel, twips(11400, counter.top, 1095, 255));
        QLabel *value = place(new QLabel(QStringLiteral("0"), this), counter.valueLabel, twips(12720, counter.top, 1095, 255));
        value->setAccessibleName(QStringLiteral("%1: 0").arg(QString::fromUtf8(counter.caption)));
        if (counter.counter < 0)
            lblTotalcount_ = value;
        else
            counterLabels_[size_t(counter.counter)] = value;
    }
    // Above the counters: what they show after a dry run is nothing stored.
    lblProef_ = place(new QLabel(QStringLiteral("Proef: niets opgeslagen"), this), "lblProef", twips(11400, 3420, 2055, 255));
    lblProef_->setAccessibleName(lblProef_->text());
    lblProef_->hide();
    // Aligned with Start's left edge and width.
    progress_ = place(new QProgressBar(this), "prgVoortgang", twips(11280, 5580, 2070, 240));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Voortgang van de import"));

    cmd_ = place(new QPushButton(QStringLiteral("Start"), this), "cmd", twips(11280, 5880, 2070, 390));
    cmdStop_ = place(new QPushButton(QStringLiteral("Stop"), this), "cmdStop", twips(11280, 6360, 2055, 375));
    cmdStop_->setEnabled(false);
    // In the free space under Stop; usable during a run and after it.
    cmdVerslag_ = place(new QPushButton(QStringLiteral("Verslag\u2026"), this), "cmdVerslag", twips(11280, 6900, 2070, 375));
    cmdVerslag_->setToolTip(QStringLiteral("Elke overgeslagen stap en elke waarschuwing van de laatste import"));
    connect(cmdVerslag_, &QPushButton::clicked, this, &MainWindow::cmdVerslag_Click);
    cmdProef_ = place(new QPushButton(QStringLiteral("Proef (niets opslaan)"), this), "cmdProef", twips(11280, 7380, 2070, 375));
    cmdProef_->setToolTip(QStringLiteral("Doet alles wat Start doet en slaat niets op: zie wat het bestand zou aanmaken en wijzigen"));
    connect(cmdProef_, &QPushButton::clicked, this, &MainWindow::cmdProef_Click);
    // Mappings that last: saved and loaded as files, or taken from the title line.
    cmdKoppelingOpslaan_ = place(new QPushButton(QStringLiteral("Koppeling opslaan\u2026"), this), "cmdKoppelingOpslaan",
                                 twips(11280, 8040, 2070, 375));
    cmdKoppelingLaden_ = place(new QPushButton(QStringLiteral("Koppeling laden\u2026"), this), "cmdKoppelingLaden",
                               twips(11280, 8520, 2070, 375));
    cmdKoppelOpKolomnamen_ = place(new QPushButton(QStringLiteral("Koppel op kolomnamen"), this), "cmdKoppelOpKolomnamen",
                                   twips(11280, 9000, 2070, 375));
    connect(cmdKoppelingOpslaan_, &QPushButton::clicked, this, &MainWindow::cmdKoppelingOpslaan_Click);
    connect(cmdKoppelingLaden_, &QPushButton::clicked, this, &MainWindow::cmdKoppelingLaden_Click);
    connect(cmdKoppelOpKolomnamen_, &QPushButton::clicked, this, &MainWindow::cmdKoppelOpKolomnamen_Click);
    // An import taken back by its change list, in the free space under them.
    cmdTerugdraaien_ = place(new QPushButton(QStringLiteral("Terugdraaien\u2026"), this), "cmdTerugdraaien",
                             twips(11280, 9480, 2070, 375));
    cmdTerugdraaien_->setToolTip(QStringLiteral("Een import terugdraaien met haar wijzigingenlijst: eerst een proef, dan uw keuze"));
    connect(cmdTerugdraaien_, &QPushButton::clicked, this, &MainWindow::cmdTerugdraaien_Click);
    // In the free space at the top, over the right column.
    cmdExporteren_ = place(new QPushButton(QStringLiteral("Exporteren\u2026"), this), "cmdExporteren", twips(11280, 240, 2070, 375));
    cmdExporteren_->setToolTip(QStringLiteral("De artikelgroepen naar een werkboek of tekstbestand schrijven dat de import terugleest"));
    connect(cmdExporteren_, &QPushButton::clicked, this, &MainWindow::cmdExporteren_Click);
    buildReadingControls();
    buildConnectingLabel();
    setTabOrderAsLaidOut();
    connect(cmd_, &QPushButton::clicked, this, &MainWindow::cmd_Click);
    connect(cmdStop_, &QPushButton::clicked, this, &MainWindow::cmdStop_Click);
}

QString MainWindow::mappingText(const CatalogueEntry &entry) const
{
    return boxOfEntry_[size_t(entry.number - 1)]->text();
}

int MainWindow::checkBoxValue(Option option) const
{
    const QCheckBox *box =
        option == Option::OmschrijvingOverschrijven ? CheckOmschrijvingOverschrijven_ : CheckAldoccodesVervangen_;
    return box->isChecked() ? 1 : 0;
}

QString MainWindow::sourcePath() const
{
    return lblBestand_->text();
}

namespace {

// A value label read out with its caption: "Voortgang: 120".
void showValue(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(label->accessibleName().section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + text);
}

} // namespace

void MainWindow::setCaption(Counter counter, const QString &text)
{
    showValue(counterLabels_[size_t(counter)], text);
    emit counterShown(labelName(counter), text);
}

void MainWindow::processEvents()
{
    QCoreApplication::processEvents();
}

void MainWindow::repaint()
{
    updateProgressBar();
    QWidget::repaint();
}

void MainWindow::updateProgressBar()
{
    const qint64 done = counterLabels_[size_t(Counter::LinesRead)]->text().toLongLong();
    const qint64 total = std::max<qint64>(lineCount_, done);
    progress_->setRange(0, int(std::min<qint64>(std::max<qint64>(total, 1), INT_MAX)));
    progress_->setValue(int(std::min<qint64>(done, INT_MAX)));
}

void MainWindow::cmdZoekBestand_Click()
{
    lblBestand_->setText(KiesBestand(*dialogs_, startFolder()));
    lblBestand_->setToolTip(lblBestand_->text());
    // Another file: the last run's counters and its dry-run mark are no longer about what is shown.
    counters_ = RunCounters();
    for (Counter counter : {Counter::LinesRead, Counter::Created, Counter::Updated, Counter::Skipped})
        setCaption(counter, QStringLiteral("0"));
    lblProef_->hide();
    toonVoorbeeld();
    // An installation that reads every file in its own shape takes it at once.
    if (installation_.recogniseShape && cmdHerkendeVorm_->isEnabled())
        cmdHerkendeVorm_Click();
}

// How the source file is read, in the free space under the right column of
// fields: set from the installation, and changing one reads the preview again.
void MainWindow::buildReadingControls()
{
    // The group spans the free space under the middle too, where the code
    // page and the recognised shape are (see shape_controls.cpp); these
    // controls stand under the right column of fields.
    fraLezen_ = place(new QGroupBox(QStringLiteral("Bestand lezen"), this), "fraLezen", twips(kReadingLeft, 7440, 7740, 2460));
    constexpr int right = 7320 - kReadingLeft;
    auto row = [&](const char *caption, QWidget *control, const char *name, int top) {
        auto *label = new QLabel(QString::fromUtf8(caption), fraLezen_);
        label->setGeometry(twips(right + 120, top + 30, 1500, 255));
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(twips(right + 1680, top, 1950, 300));
        label->setBuddy(control);
        // Named by its caption, not by the value it holds.
        control->setAccessibleName(label->text());
    };
    cboScheidingsteken_ = new QComboBox(fraLezen_);
    const std::pair<const char *, SeparatorChoice> separators[] = {
        {"auto (; of tab)", SeparatorChoice::Auto}, {"; (puntkomma)", SeparatorChoice::Semicolon}, {"tab", SeparatorChoice::Tab},
        {", (komma)", SeparatorChoice::Comma},       {"| (streep)", SeparatorChoice::Pipe}};
    for (const auto &[caption, choice] : separators)
        cboScheidingsteken_->addItem(QString::fromUtf8(caption), int(choice));
    row("Scheidingsteken", cboScheidingsteken_, "cboScheidingsteken", 270);
    cboDecimaalteken_ = new QComboBox(fraLezen_);
    cboDecimaalteken_->addItem(QStringLiteral(". (punt)"), false);
    cboDecimaalteken_->addItem(QStringLiteral(", (komma)"), true);
    cboDecimaalteken_->setToolTip(QStringLiteral("Met komma: in getalvelden is , het decimaalteken en groepeert . duizendtallen "
                                                 "(\"1.234,5\" wordt 1234,5); niet in het artikelgroepnummer"));
    row("Decimaalteken", cboDecimaalteken_, "cboDecimaalteken", 630);
    spnKopregels_ = new QSpinBox(fraLezen_);
    spnKopregels_->setRange(0, kMostTitleLines);
    spnKopregels_->setToolTip(QStringLiteral("De eerste regels die kopregels zijn: ze worden gelezen en geteld, niet geïmporteerd"));
    row("Kopregels", spnKopregels_, "spnKopregels", 990);
    chkAanhalingstekens_ = new QCheckBox(QStringLiteral("Cellen tussen aanhalingstekens"), fraLezen_);
    chkAanhalingstekens_->setObjectName(QStringLiteral("chkAanhalingstekens"));
    chkAanhalingstekens_->setGeometry(twips(right + 120, 1380, 3500, 300));
    chkAanhalingstekens_->setToolTip(QStringLiteral("Een cel die met \" begint loopt tot het sluitende \"; een scheidingsteken "
                                                    "daarin splitst niet, \"\" is een \""));
    cboWerkblad_ = new QComboBox(fraLezen_);
    cboWerkblad_->setToolTip(QStringLiteral("Het werkblad van een werkboek (.xlsx, .ods) dat wordt geïmporteerd"));
    row("Werkblad", cboWerkblad_, "cboWerkblad", 1740);
    cboWerkblad_->setEnabled(false);

    const SourceFormat &format = installation_.sourceFormat;
    cboScheidingsteken_->setCurrentIndex(cboScheidingsteken_->findData(int(format.separator)));
    cboDecimaalteken_->setCurrentIndex(format.decimalComma ? 1 : 0);
    spnKopregels_->setValue(format.titleLines);
    chkAanhalingstekens_->setChecked(format.quotedCells);
    connect(cboScheidingsteken_, &QComboBox::currentIndexChanged, this, &MainWindow::toonVoorbeeld);
    connect(cboDecimaalteken_, &QComboBox::currentIndexChanged, this, &MainWindow::toonVoorbeeld);
    connect(spnKopregels_, &QSpinBox::valueChanged, this, &MainWindow::toonVoorbeeld);
    connect(chkAanhalingstekens_, &QCheckBox::toggled, this, &MainWindow::toonVoorbeeld);
    connect(cboWerkblad_, &QComboBox::currentIndexChanged, this, &MainWindow::toonVoorbeeld);
    buildShapeControls();
}

QString MainWindow::chosenSheet() const
{
    return cboWerkblad_->currentData().toString();
}

SourceFormat MainWindow::sourceFormat() const
{
    SourceFormat format;
    format.separator = SeparatorChoice(cboScheidingsteken_->currentData().toInt());
    format.decimalComma = cboDecimaalteken_->currentData().toBool();
    format.titleLines = spnKopregels_->value();
    format.quotedCells = chkAanhalingstekens_->isChecked();
    return format;
}

// The preview's lines are read beside the window: a source that stalls (a
// pipe whose writer pauses) leaves it painting. After a moment the window
// is locked and says it is reading; Stop gives up on the file, whose
// reading then ends by itself, its result dropped.
Preview MainWindow::readPreviewBeside(const QString &path, const QString &sheet)
{
    struct Reading {
        QString path, sheet;
        QByteArray encoding;
        SourceFormat format;
        Preview preview;
        std::optional<Error> failure;
    };
    auto reading = std::make_shared<Reading>(Reading{path, sheet, sourceEncoding(), sourceFormat(), {}, {}});
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    bool locked = false;
    StopGevraagd = 0;
    const BesideEnd end = runBeside(
        [reading] {
            try {
                reading->preview = readPreview(reading->path, reading->encoding, reading->format, kPreviewRows, reading->sheet);
            } catch (const Error &e) {
                reading->failure = e;
            } catch (const std::exception &e) {
                reading->failure = Error(ErrorKind::File, QString::fromLocal8Bit(e.what()));
            }
        },
        [&] {
            if (!locked && QDateTime::currentMSecsSinceEpoch() - started > 300) {
                locked = true;
                setLocked(true);
                lblVerbinden_->setText(QStringLiteral("Het bestand wordt gelezen\u2026\n(Stop: niet verder lezen)"));
                lblVerbinden_->show();
                lblVerbinden_->raise();
            }
            return StopGevraagd == kStopAsked;
        },
        /*ownsItsData=*/true);
    if (locked) {
        lblVerbinden_->hide();
        setLocked(false);
    }
    StopGevraagd = 0;
    if (end == BesideEnd::Abandoned)
        throw Error(ErrorKind::File, QStringLiteral("Het lezen van %1 is gestopt: het bestand gaf geen regels.").arg(path));
    if (reading->failure)
        throw *reading->failure;
    return reading->preview;
}

// The preview: the separator from the first line, at most 25 lines in the
// grid, and the number of all lines.
void MainWindow::toonVoorbeeld()
{
    ListView1_->clear();
    ListView1_->setRowCount(0);
    ListView1_->setColumnCount(0);
    namesHeaderCells_ = 0;
    lineCount_ = 0;
    showValue(lblTotalcount_, QStringLiteral("0"));
    updateProgressBar();

    const QString path = lblBestand_->text();
    if (path.isEmpty())
        return;
    Preview preview;
    const QString sheet = sheetsOf_ == path ? chosenSheet() : QString();
    try {
        preview = readPreviewBeside(path, sheet);
    } catch (const Error &e) {
        // A workbook says what is wrong with it.
        const bool workbook = e.kind() == ErrorKind::SourceUnreadable || e.kind() == ErrorKind::InvalidUse;
        dialogs_->showMessage(workbook ? e.message() : QStringLiteral("Het bestand kan niet worden geopend: %1").arg(path),
                              MessageIcon::Information);
        return;
    }
    showRecognisedShape(path, preview.workbook, preview.separator);
    // A workbook: its sheets to choose from; the text file's options do not apply.
    if (preview.workbook && sheetsOf_ != path) {
        const QSignalBlocker quiet(cboWerkblad_);
        cboWerkblad_->clear();
        // Hidden sheets marked; each item's data is the sheet's own name.
        for (int i = 0; i < preview.sheets.size(); ++i) {
            const bool hidden = i < int(preview.hiddenSheets.size()) && preview.hiddenSheets[size_t(i)];
            cboWerkblad_->addItem(hidden ? QStringLiteral("%1 (verborgen)").arg(preview.sheets[i]) : preview.sheets[i], preview.sheets[i]);
        }
        // The sheet read when none is named: the first one shown.
        cboWerkblad_->setCurrentIndex(preview.sheetIndex);
        sheetsOf_ = path;
    } else if (!preview.workbook && !sheetsOf_.isEmpty()) {
        const QSignalBlocker quiet(cboWerkblad_);
        cboWerkblad_->clear();
        sheetsOf_.clear();
    }
    cboWerkblad_->setEnabled(preview.workbook && !running_);
    for (QWidget *textOnly : {static_cast<QWidget *>(cboScheidingsteken_), static_cast<QWidget *>(cboDecimaalteken_),
                              static_cast<QWidget *>(chkAanhalingstekens_)})
        textOnly->setEnabled(!preview.workbook);
    Scheidingsteken = preview.separator;
    if (!preview.rows.isEmpty()) {
        const int columns = int(preview.headerCells) + 1;
        ListView1_->setColumnCount(columns);
        QStringList headers{QStringLiteral("Regel")};
        for (int k = 1; k < columns; ++k)
            headers.append(QStringLiteral("Kolom-%1").arg(k));
        ListView1_->setHorizontalHeaderLabels(headers);
        ListView1_->setColumnWidth(0, (700 + kTwipsPerPixel - 1) / kTwipsPerPixel);
        for (int k = 1; k < columns; ++k)
            ListView1_->setColumnWidth(k, 1500 / kTwipsPerPixel);
        ListView1_->setRowCount(int(preview.rows.size()));
        for (int j = 0; j < preview.rows.size(); ++j) {
            ListView1_->setItem(j, 0, new QTableWidgetItem(QString::number(j + 1)));
            const QStringList &cells = preview.rows[j];
            for (int k = 1; k < columns && k <= cells.size(); ++k)
                ListView1_->setItem(j, k, new QTableWidgetItem(cells[k - 1]));
        }
        // Title lines are shown greyed, and their cells name the columns in
        // the headers' tooltips.
        const int titles = std::min(preview.titleLines, int(preview.rows.size()));
        const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
        for (int j = 0; j < titles; ++j) {
            for (int k = 0; k < columns; ++k) {
                if (QTableWidgetItem *item = ListView1_->item(j, k))
                    item->setForeground(grey);
            }
        }
        for (int k = 1; k < columns && titles > 0; ++k) {
            QStringList names;
            for (int j = 0; j < titles; ++j) {
                if (QTableWidgetItem *item = ListView1_->item(j, k); item && !item->text().isEmpty())
                    names.append(item->text());
            }
            if (!names.isEmpty())
                ListView1_->horizontalHeaderItem(k)->setToolTip(names.join(u'\n'));
        }
    }
    lineCount_ = std::max<qint64>(preview.lineCount, 0);
    // A pipe or device is not read twice to count its lines.
    showValue(lblTotalcount_, preview.lineCount < 0 ? QStringLiteral("niet te tellen") : QString::number(lineCount_));
    updateProgressBar();
}

void MainWindow::ListView1_ColumnClick(int subItemIndex)
{
    showValue(lblGeselecteerdeKolom_, QString::number(subItemIndex));
    // The chosen column stands out in the grid.
    ListView1_->setSelectionBehavior(QAbstractItemView::SelectColumns);
    ListView1_->selectColumn(subItemIndex);
    ListView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ListView1_->currentColumn() >= 0) {
            ListView1_ColumnClick(ListView1_->currentColumn());
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert) {
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && std::find(boxOfEntry_.begin(), boxOfEntry_.end(), box) != boxOfEntry_.end()) {
            if (!lblGeselecteerdeKolom_->text().isEmpty())
                box->setText(lblGeselecteerdeKolom_->text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::setTabOrderAsLaidOut()
{
    // The file button, the grid, the left column top to bottom with each
    // option right after the field it governs, the right column, Start, Stop.
    std::vector<QWidget *> chain{cmdZoekBestand_, ListView1_};
    for (bool right : {false, true}) {
        for (const FieldPlace &placeOf : kFieldPlaces) {
            if (placeOf.rightColumn != right)
                continue;
            for (const CatalogueEntry &entry : Veldcatalogus) {
                if (qstrcmp(entry.label, placeOf.label) != 0)
                    continue;
                chain.push_back(boxes_.value(entry.boxName()));
                if (entry.number == 2)
                    chain.push_back(CheckOmschrijvingOverschrijven_);
                if (entry.number == 3)
                    chain.push_back(CheckAldoccodesVervangen_);
            }
        }
    }
    // How the file is read comes before Start: it changes what Start does.
    chain.insert(chain.end(), {cboTekenset_, cmdHerkendeVorm_, cboScheidingsteken_, cboDecimaalteken_, spnKopregels_,
                               chkAanhalingstekens_, cboWerkblad_});
    chain.insert(chain.end(), {cmd_, cmdStop_, cmdVerslag_, cmdProef_, cmdKoppelingOpslaan_, cmdKoppelingLaden_,
                               cmdKoppelOpKolomnamen_, cmdTerugdraaien_, cmdExporteren_});
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::setLocked(bool locked)
{
    for (const char *label : kLockOrder)
        fieldLabels_.value(QString::fromLatin1(label))->setEnabled(!locked);
    for (const char *label : kLockOrder) {
        for (const CatalogueEntry &entry : Veldcatalogus) {
            if (qstrcmp(entry.label, label) == 0)
                boxes_.value(entry.boxName())->setEnabled(!locked);
        }
    }
    CheckOmschrijvingOverschrijven_->setEnabled(!locked);
    CheckAldoccodesVervangen_->setEnabled(!locked);
    cmdZoekBestand_->setEnabled(!locked);
    cmd_->setEnabled(!locked);
    cmdProef_->setEnabled(!locked);
    cmdKoppelingOpslaan_->setEnabled(!locked);
    cmdKoppelingLaden_->setEnabled(!locked);
    cmdKoppelOpKolomnamen_->setEnabled(!locked);
    cmdTerugdraaien_->setEnabled(!locked);
    cmdExporteren_->setEnabled(!locked);
    fraLezen_->setEnabled(!locked);
    cmdStop_->setEnabled(locked);
}

void MainWindow::cmd_Click()
{
    startRun(false);
}

void MainWindow::cmdProef_Click()
{
    startRun(true);
}

void MainWindow::startRun(bool dryRun)
{
    StopGevraagd = 0;
    const bool mapped = mandatoryFieldsMapped(*this);
    repaint();
    if (!mapped) {
        dialogs_->showMessage(validationMessage(), MessageIcon::Information);
        return;
    }
    // Without a chosen file there is nothing to import: say so, not that
    // the prompt text cannot be opened as a file.
    if (const QString path = sourcePath(); path.isEmpty() || path == u"Zoek bestand eerst op") {
        dialogs_->showMessage(QStringLiteral("Kies eerst een bestand."), MessageIcon::Information);
        return;
    }
    // A box that can never select a cell makes every line fail there.
    if (const auto unusable = unusableMappings(*this); !unusable.empty()) {
        QStringList warnings;
        for (const UnusableMapping &mapping : unusable)
            warnings.append(unusableMappingWarning(mapping));
        if (!dialogs_->ask(warnings.join(u'\n') + QStringLiteral("\n\nToch starten?")))
            return;
    }

    setLocked(true);
    running_ = true;
    reportMade_ = true;
    lblProef_->hide();
    report_.clear();
    changes_.clear();
    // Every run counts from 0; only a dry run leaves its counters on show.
    counters_ = RunCounters();
    if (!connectFirst()) {
        running_ = false;
        StopGevraagd = 0;
        if (closeAfterRun_) {
            endProgram_();
            return;
        }
        dialogs_->showMessage(QStringLiteral("Verbinden afgebroken: er is niets geïmporteerd."), MessageIcon::Information);
        setLocked(false);
        return;
    }
    changes_.setRun(changeRunOf(dryRun ? ChangeRunKind::DryImport : ChangeRunKind::Import, lblBestand_->text(), settings_));
    // What the run is given is taken now, on this thread; the run keeps it
    // (shared with its thread) for as long as it goes.
    struct ImportState {
        QByteArray encoding;
        std::function<QDateTime()> clock;
        SourceFormat format;
        qsizetype headerCells = 0;
        QString sheet;
        CommitMode mode = CommitMode::PerLine;
        RunOutcome outcome;
        std::mutex mutex;
        RunCounters kept; // as last committed
    };
    auto state = std::make_shared<ImportState>();
    state->encoding = sourceEncoding();
    state->clock = clock_;
    state->format = sourceFormat();
    state->headerCells = namesHeaderCells_;
    if (!sheetsOf_.isEmpty() && sheetsOf_ == lblBestand_->text())
        state->sheet = chosenSheet();
    state->mode = commitModeFor(dryRun, installation_.groupedCommits);
    QString gaveUp;
    const bool finished = runBesideWindow(
        [this, state](FrontEnd &frontEnd) {
            ImportContext context{frontEnd, *store_, settings_, counters_, state->encoding, state->clock};
            context.report = &report_;
            context.changes = &changes_;
            context.commitMode = state->mode;
            context.format = state->format;
            context.headerCells = state->headerCells;
            context.sheet = state->sheet;
            ImportState *self = state.get();
            context.committed = [self](const RunCounters &kept) {
                const std::lock_guard lock(self->mutex);
                self->kept = kept;
                return QString();
            };
            state->outcome = ImporteerBestand(context);
        },
        gaveUp);
    if (!finished) {
        RunCounters kept;
        {
            const std::lock_guard lock(state->mutex);
            kept = state->kept;
        }
        endAbandonedRun(gaveUp, QStringLiteral("%1 regels: %2 aangemaakt, %3 bijgewerkt%4")
                                    .arg(kept.linesRead)
                                    .arg(kept.created)
                                    .arg(kept.updated)
                                    .arg(dryRun ? QStringLiteral(" (proefimport: niets opgeslagen)") : QString()));
        return;
    }
    const RunOutcome outcome = state->outcome;
    running_ = false;

    if (closeAfterRun_) {
        // The window was closed during the run: the rows stored so far stay;
        // the user is told how far it got, and the program ends.
        dialogs_->showMessage(QStringLiteral("De import is gestopt na %1 regels: %2 aangemaakt, %3 bijgewerkt%4.")
                                  .arg(counters_.linesRead)
                                  .arg(counters_.created)
                                  .arg(counters_.updated)
                                  .arg(dryRun ? QStringLiteral(" (proefimport: niets opgeslagen)") : QString()),
                              MessageIcon::Information);
        endProgram_();
        return;
    }
    if (outcome.end != RunEnd::Completed) {
        // Nothing to report as done: say what went wrong and go back to idle,
        // the counters of this run still on show.
        dialogs_->showMessage(outcome.message, MessageIcon::Information);
        StopGevraagd = 0;
        counters_ = RunCounters();
        setLocked(false);
        return;
    }
    if (StopGevraagd != kStopAsked) {
        // When anything was skipped or warned of, or any row changed, the
        // user may look at it first: the report, and the change list, which
        // can be saved there (and undone later with "Terugdraaien…").
        const QString done = dryRun ? dryRunDoneText(outcome) : QStringLiteral("Gereed!");
        if (report_.failures() + report_.warnings() == 0 && changes_.count() == 0)
            dialogs_->showMessage(done, MessageIcon::Information);
        else if (dialogs_->offerReport(done))
            dialogs_->showReport(report_, &changes_);
        if (dryRun) {
            // Nothing was stored: back to idle, the counters of the dry run
            // on show, and marked as a dry run's.
            lblProef_->show();
            setLocked(false);
            return;
        }
        endProgram_();
        return;
    }
    StopGevraagd = 0;
    dialogs_->showMessage(QStringLiteral("Onderbroken!"), MessageIcon::Information);
    setLocked(false);
    counters_ = RunCounters();
    setCaption(Counter::LinesRead, QString::number(counters_.linesRead));
    setCaption(Counter::Created, QString::number(counters_.created));
    setCaption(Counter::Updated, QString::number(counters_.updated));
    updateProgressBar();
}

void MainWindow::cmdVerslag_Click()
{
    // During a run the dialog says the run waits for it: it is shown once
    // the run is at its next refresh point, and the run goes on after it.
    if (running_) {
        if (pauseRun())
            dialogs_->showReportDuringRun(report_, &changes_);
        resumeRun();
    } else if (!reportMade_) {
        dialogs_->showMessage(QStringLiteral("Er is nog geen verslag: start eerst een import of een proefimport."),
                              MessageIcon::Information);
    } else
        dialogs_->showReport(report_, &changes_);
}

void MainWindow::cmdKoppelingOpslaan_Click()
{
    const QString path = dialogs_->chooseSaveFile(QStringLiteral("koppeling.ini"));
    if (path.isEmpty())
        return;
    Mapping mapping;
    for (const CatalogueEntry &entry : Veldcatalogus)
        mapping.boxes[size_t(entry.number - 1)] = boxOfEntry_[size_t(entry.number - 1)]->text();
    mapping.replaceDescription = CheckOmschrijvingOverschrijven_->isChecked();
    mapping.replaceCodes = CheckAldoccodesVervangen_->isChecked();
    try {
        writeMappingFile(path, mapping);
        dialogs_->showMessage(QStringLiteral("De koppeling is opgeslagen in %1.").arg(path), MessageIcon::Information);
    } catch (const Error &e) {
        dialogs_->showMessage(e.message(), MessageIcon::Information);
    }
}

void MainWindow::cmdKoppelingLaden_Click()
{
    const FileChoice choice = dialogs_->chooseMappingFile();
    if (choice.result != FileChoice::Result::Chosen || choice.path.isEmpty())
        return;
    try {
        // As if the user had typed and ticked it: boxes the file does not name are cleared.
        const Mapping mapping = readMappingFile(choice.path);
        for (const CatalogueEntry &entry : Veldcatalogus)
            boxOfEntry_[size_t(entry.number - 1)]->setText(mapping.boxes[size_t(entry.number - 1)].value_or(QString()));
        CheckOmschrijvingOverschrijven_->setChecked(mapping.replaceDescription);
        CheckAldoccodesVervangen_->setChecked(mapping.replaceCodes);
        dialogs_->showMessage(QStringLiteral("De koppeling is geladen uit %1.").arg(choice.path), MessageIcon::Information);
    } catch (const Error &e) {
        dialogs_->showMessage(e.message(), MessageIcon::Information);
    }
}

void MainWindow::cmdKoppelOpKolomnamen_Click()
{
    // A workbook without title lines set: its names stand in the first row
    // whose names map two fields or more (title rows may stand above it);
    // that row and those above it become title lines, so that they are
    // neither imported nor skipped.
    QString titleLinesSet;
    if (!sheetsOf_.isEmpty() && spnKopregels_->value() == 0) {
        QList<QStringList> rows;
        for (int row = 0; row < ListView1_->rowCount() && row < 20; ++row) {
            QStringList cells;
            for (int column = 1; column < ListView1_->columnCount(); ++column)
                cells.append(ListView1_->item(row, column) ? ListView1_->item(row, column)->text() : QString());
            rows.append(cells);
        }
        if (const int namesRow = namesRowOf(rows); namesRow > 0) {
            spnKopregels_->setValue(namesRow);
            titleLinesSet = namesRow == 1 ? QStringLiteral("\nKopregels: 1 (de regel met de kolomnamen)")
                                          : QStringLiteral("\nKopregels: %1 (de kolomnamen staan op regel %1)").arg(namesRow);
        }
    }
    // The names stand in the header line: the last title line, or the
    // file's first line without title lines; the grid holds it cell by cell.
    const int header = std::clamp(spnKopregels_->value() - 1, 0, std::max(ListView1_->rowCount() - 1, 0));
    Cells titles;
    QStringList texts;
    for (int column = 1; column < ListView1_->columnCount(); ++column)
        texts.append(ListView1_->item(header, column) ? ListView1_->item(header, column)->text() : QString());
    for (const QString &text : std::as_const(texts))
        titles.append(QStringView(text));
    const TitleMatch match = matchTitleNames(titles);
    QStringList filled;
    for (const CatalogueEntry &entry : Veldcatalogus) {
        if (const int column = match.columns[size_t(entry.number - 1)]; column > 0) {
            boxOfEntry_[size_t(entry.number - 1)]->setText(QString::number(column));
            filled.append(QStringLiteral("%1 \u2192 %2").arg(entry.captionText()).arg(column));
        }
    }
    QString message = filled.isEmpty() ? QStringLiteral("Geen kolomnaam past bij een veld.")
                                       : QStringLiteral("Ingevuld uit de kolomnamen:\n") + filled.join(u'\n');
    for (const QString &title : match.ambiguous)
        message += QStringLiteral("\nNiet gebruikt (past bij meer dan een veld): %1").arg(title);
    for (const QString &title : match.unused)
        message += QStringLiteral("\nNiet gebruikt (geen veld): %1").arg(title);
    // Without title lines the names stand on the first line, which the run
    // then holds the other lines' width against.
    if (spnKopregels_->value() == 0 && !filled.isEmpty())
        namesHeaderCells_ = ListView1_->columnCount() - 1;
    dialogs_->showMessage(message + titleLinesSet, MessageIcon::Information);
}

bool MainWindow::playChangeList(ChangeListFile &list, CommitMode mode, UndoCounters &counters)
{
    undoReport_.clear();
    undoChanges_.clear();
    undoChanges_.setRun(changeRunOf(mode == CommitMode::DryRun ? ChangeRunKind::DryUndo : ChangeRunKind::Undo, list.path(), settings_));
    counters = UndoCounters();
    running_ = true;
    RunOutcome outcome;
    QString gaveUp;
    const bool finished = runBesideWindow(
        [&](FrontEnd &frontEnd) {
            UndoContext context{frontEnd, *store_, settings_, list, counters};
            context.clock = clock_;
            context.report = &undoReport_;
            context.changes = &undoChanges_;
            context.commitMode = mode;
            outcome = undoChanges(context);
        },
        gaveUp);
    if (!finished) {
        // (The counters are those the undo last showed: each group is committed alone.)
        endAbandonedRun(gaveUp, undoCountersText(counters));
        return false;
    }
    running_ = false;
    if (outcome.end != RunEnd::Completed) {
        dialogs_->showMessage(outcome.message + QStringLiteral("\n\n") + undoCountersText(counters), MessageIcon::Information);
        return false;
    }
    if (StopGevraagd == kStopAsked) {
        dialogs_->showMessage(QStringLiteral("Onderbroken!\n\n") + undoCountersText(counters), MessageIcon::Information);
        return false;
    }
    return true;
}

void MainWindow::cmdTerugdraaien_Click()
{
    const FileChoice choice = dialogs_->chooseChangeList();
    if (choice.result != FileChoice::Result::Chosen || choice.path.isEmpty())
        return;
    std::optional<ChangeListFile> list;
    try {
        list.emplace(choice.path);
    } catch (const Error &e) {
        dialogs_->showMessage(e.message(), MessageIcon::Information);
        return;
    }
    if (const QString why = undoRefusal(*list); !why.isEmpty()) {
        dialogs_->showMessage(why, MessageIcon::Information);
        return;
    }
    if (const auto &changed = list->changedAfterRun(); changed && !dialogs_->ask(*changed + QStringLiteral("\n\nToch terugdraaien?")))
        return;
    if (const auto other = otherDatabaseNotice(*list, settings_); other && !dialogs_->ask(*other + QStringLiteral("\n\nToch terugdraaien?")))
        return;

    setLocked(true);
    StopGevraagd = 0;
    auto finish = [this] {
        StopGevraagd = 0;
        setLocked(false);
        if (closeAfterRun_)
            endProgram_();
    };
    if (!connectFirst()) {
        if (!closeAfterRun_)
            dialogs_->showMessage(QStringLiteral("Verbinden afgebroken: er is niets teruggedraaid."), MessageIcon::Information);
        finish();
        return;
    }
    // First what it would do, stored nowhere; then the user decides.
    UndoCounters counters;
    if (!playChangeList(*list, CommitMode::DryRun, counters)) {
        finish();
        return;
    }
    const QString unfinished = list->incomplete() ? QStringLiteral("De lijst is van een run die niet is afgemaakt; wat die heeft "
                                                                   "opgeslagen, wordt teruggedraaid.\n\n")
                                                  : QString();
    const QString preview = QStringLiteral("%3Proef van het terugdraaien van %1: er is niets teruggedraaid.\n\n%2")
                                .arg(choice.path, undoCountersText(counters), unfinished);
    if (undoReport_.failures() > 0 && dialogs_->offerReport(preview))
        dialogs_->showUndoReport(undoReport_, &undoChanges_);
    if (closeAfterRun_ || !dialogs_->confirm(preview + QStringLiteral("\nNu terugdraaien?"), QStringLiteral("Terugdraaien"),
                                             QStringLiteral("Annuleren"))) {
        finish();
        return;
    }
    if (playChangeList(*list, CommitMode::PerLine, counters)) {
        const QString done = QStringLiteral("Teruggedraaid.\n\n") + undoCountersText(counters);
        if (undoReport_.failures() == 0 && undoChanges_.count() == 0)
            dialogs_->showMessage(done, MessageIcon::Information);
        else if (dialogs_->offerReport(done))
            dialogs_->showUndoReport(undoReport_, &undoChanges_);
    }
    finish();
}

void MainWindow::cmdStop_Click()
{
    askStop();
}

// The groups to a workbook or text file, read and written beside the
// window: locked meanwhile, the count on show, Stop ending it with nothing
// written.
void MainWindow::cmdExporteren_Click()
{
    const QString path = dialogs_->chooseExportFile();
    if (path.isEmpty())
        return;
    setLocked(true);
    StopGevraagd = 0;
    if (!connectFirst()) {
        StopGevraagd = 0;
        setLocked(false);
        if (closeAfterRun_)
            endProgram_();
        return;
    }
    struct Exporting {
        std::atomic<std::int64_t> written{0};
        std::atomic<bool> stop{false};
        ExportOutcome outcome;
    };
    auto state = std::make_shared<Exporting>();
    ExportRequest request;
    request.path = path;
    request.encoding = installation_.sourceEncoding;
    request.progress = [raw = state.get()](std::int64_t written) {
        raw->written = written;
        return !raw->stop.load();
    };
    lblVerbinden_->setText(QStringLiteral("Exporteren\u2026"));
    lblVerbinden_->show();
    lblVerbinden_->raise();
    running_ = true;
    QString gaveUp;
    const BesideEnd end = runBeside([this, state, request] { state->outcome = exportGroups(*store_, request); },
                                    [&] {
                                        lblVerbinden_->setText(QStringLiteral("Exporteren\u2026\n%1 groepen").arg(state->written.load()));
                                        if (StopGevraagd == kStopAsked)
                                            state->stop = true;
                                        return statementPastTheWait(gaveUp);
                                    });
    running_ = false;
    lblVerbinden_->hide();
    if (end != BesideEnd::Finished) {
        endAbandonedRun(gaveUp + QStringLiteral(" Het exporteren is mislukt"), QStringLiteral("niets (er is niets geschreven)"));
        return;
    }
    StopGevraagd = 0;
    dialogs_->showMessage(state->outcome.message, MessageIcon::Information);
    setLocked(false);
    if (closeAfterRun_)
        endProgram_();
}

void MainWindow::askStop()
{
    StopGevraagd = kStopAsked;
    if (runFrontEnd_)
        runFrontEnd_->requestStop();
}

bool MainWindow::statementPastTheWait(QString &reason) const
{
    // A driver that waits for ever on a server that stopped answering.
    const qint64 waitMs = qint64(std::max(installation_.waitSeconds, 1)) * 1000;
    if (installation_.storeKind != StoreKind::Odbc || StatementTimer::runningMs() <= waitMs + 5000)
        return false;
    reason = QStringLiteral("De database is niet bereikbaar: %1\\%2 antwoordt niet binnen %3 seconden.")
                 .arg(settings_.Servernaam, settings_.Databasenaam)
                 .arg(waitMs / 1000);
    return true;
}

bool MainWindow::runBesideWindow(const std::function<void(FrontEnd &)> &work, QString &reason)
{
    auto frontEnd = std::make_shared<RunFrontEnd>(*this, this, [this](Counter counter, const QString &text) { setCaption(counter, text); });
    if (StopGevraagd == kStopAsked)
        frontEnd->requestStop();
    runFrontEnd_ = frontEnd.get();
    const qint64 waitMs = qint64(std::max(installation_.waitSeconds, 1)) * 1000;
    // (The front end is shared with the thread, which may outlive this call.)
    const BesideEnd end = runBeside([frontEnd, work] { work(*frontEnd); },
                                    [&] {
                                        if (statementPastTheWait(reason))
                                            return true;
                                        // Stop asked, and the run has not come by a refresh point since.
                                        if (StopGevraagd == kStopAsked && !frontEnd->paused()
                                            && QDateTime::currentMSecsSinceEpoch() - frontEnd->lastSignOfLife() > waitMs) {
                                            reason = QStringLiteral("De import reageert niet op Stop: het bronbestand of de database "
                                                                    "antwoordt niet binnen %1 seconden.")
                                                         .arg(waitMs / 1000);
                                            return true;
                                        }
                                        return false;
                                    });
    runFrontEnd_ = nullptr;
    // Should a run given up on come back after all, it stops at its next line.
    if (end != BesideEnd::Finished)
        frontEnd->abandon();
    repaint();
    return end == BesideEnd::Finished;
}

bool MainWindow::pauseRun()
{
    if (!runFrontEnd_)
        return true;
    runFrontEnd_->requestPause();
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(20);
    RunFrontEnd *frontEnd = runFrontEnd_;
    connect(&poll, &QTimer::timeout, &wait, [&] {
        if (runFrontEnd_ != frontEnd || frontEnd->paused() || StopGevraagd == kStopAsked)
            wait.quit();
    });
    poll.start();
    wait.exec();
    return runFrontEnd_ != frontEnd || frontEnd->paused();
}

void MainWindow::resumeRun()
{
    if (runFrontEnd_)
        runFrontEnd_->resume();
}

void MainWindow::endAbandonedRun(const QString &reason, const QString &counters)
{
    running_ = false;
    runFrontEnd_ = nullptr;
    const QString unsettled = StatementTimer::commitSettled()
                                  ? QString()
                                  : QStringLiteral("\nEr werd net vastgelegd: of de laatste regels zijn opgeslagen, is niet bekend.");
    dialogs_->showMessage(QStringLiteral("%1\n\nVastgelegd tot nu toe: %2.%3\n\nHet programma wordt afgesloten.").arg(reason, counters, unsettled),
                          MessageIcon::Information);
    // The run's thread is left where it hangs: the program ends (see runThreadAbandoned()).
    endProgram_();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (running_) {
        // Closing during a run asks first; on Ja the run stops at its next
        // refresh point and the program ends once it has.
        event->ignore();
        // The run waits for the answer (at its next refresh point), and the question says so.
        if (!closeAfterRun_) {
            if (runFrontEnd_)
                runFrontEnd_->requestPause();
            const bool stop = dialogs_->ask(QStringLiteral("Er loopt een import. Stoppen en afsluiten?"),
                                            QStringLiteral("De import wacht tot u hebt gekozen."));
            if (stop) {
                askStop();
                closeAfterRun_ = true;
            }
            resumeRun();
        }
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace agi
