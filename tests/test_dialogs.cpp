/*
 * Opens the program's modal dialogs for real and measures them on screen. A modal call does not
 * return until its dialog closes, so each test queues a zero-delay timer before making the call.
 * The timer's callback then runs inside the dialog's own event loop, waits for the dialog to be
 * visible, writes what it finds into the test's local variables and closes the dialog. Only then
 * does the call return, and the test checks those variables.
 */
#include "app/embedded_font.h"
#include "app/qt_dialogs.h"
#include "import/change_list.h"
#include "import/run_report.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace agi;

// The message boxes the window opens, shown for real: the whole text and
// the title fit. Run under a display server when the test has one (see
// tests/CMakeLists.txt), where the window manager sizes the frame.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void messageShowsItsWholeText_data();
    void messageShowsItsWholeText();
    void fileDialogDatesAreDutch();
    void reportDialogFitsTheScreen_data();
    void reportDialogFitsTheScreen();
};

namespace {

// Filled in by the timer callback while the box is up and read by the test once the box has
// closed.
struct Measured {
    // Stays false until the callback has reached a visible box, so an empty problem cannot pass
    // for a good result when nothing was measured.
    bool found = false;
    QString family;
    // Empty means everything fitted; otherwise the first misfit with its pixel sizes, used as the
    // failure message.
    QString problem;
};

// Measures the modal box once it is up, then closes it.
void measureNextBox(Measured &measured, const QString &text)
{
    // Queued here, run once the box spins the event loop. The text is copied because the callback
    // outlives this function; measured is held by reference and must live until the box has
    // closed.
    QTimer::singleShot(0, [&measured, text] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 5000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
        // Gives the layout and the window manager time to settle the final size before it is read.
        QTest::qWait(50);
        measured.found = true;
        // The name Qt itself gives the text label inside a QMessageBox.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        measured.family = label->font().family();
        const QFontMetrics metrics(label->font());
        // Wraps the text at the label's actual width in a rectangle of practically unlimited
        // height, so the result's height is what the whole text takes.
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                  Qt::TextWordWrap | int(label->alignment()), text);
        // The width can be exceeded too: word wrap leaves a word wider than the label in one
        // piece.
        if (needed.width() > label->contentsRect().width() || needed.height() > label->contentsRect().height())
            measured.problem = QStringLiteral("text needs %1x%2, has %3x%4")
                                   .arg(needed.width()).arg(needed.height())
                                   .arg(label->contentsRect().width()).arg(label->contentsRect().height());
        else if (label->geometry().right() > box->contentsRect().right())
            measured.problem = QStringLiteral("label beyond the box");
        // The title is not part of the label, so it is measured apart, in the box's font. A title
        // of 200 px asks for a box of at least 260 px.
        const int title = box->fontMetrics().horizontalAdvance(applicationTitle());
        if (measured.problem.isEmpty() && box->width() < title + 60)
            measured.problem = QStringLiteral("box %1 px, title %2 px").arg(box->width()).arg(title);
        // Ends the box's event loop, which lets the blocked call in the test return.
        box->done(QMessageBox::Ok);
    });
}

} // namespace

void TestDialogs::messageShowsItsWholeText_data()
{
    // Picks the QtDialogs call under test: "ask", "ask note" and "offer" are matched by name, and
    // "message" falls through to showMessage.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "message" << "Gereed!";
    QTest::newRow("dry run") << "message" << "Proefimport gereed: er is niets opgeslagen.";
    QTest::newRow("long path") << "message"
                               << "Het bestand kan niet worden geopend: /home/gebruiker/Documenten/Artikelgroepen/export van "
                                  "de leverancier 2026-12-30 definitief.csv";
    QTest::newRow("stopped") << "message" << "De import is gestopt na 111300 regels: 110000 aangemaakt, 1300 bijgewerkt.";
    // Covers line breaks in the text itself: a blank line and a trailing break add height without
    // adding words.
    QTest::newRow("lines") << "message" << "Controleer de ingaven.\r\n\r\nKolom Artikelgroep en\r\nOmschrijving zijn verplicht.\r\n";
    QTest::newRow("question") << "ask" << "Er loopt een import. Stoppen en afsluiten?";
    QTest::newRow("question with its note") << "ask note" << "Er loopt een import. Stoppen en afsluiten?";
    QTest::newRow("offer") << "offer" << "Proefimport gereed: er is niets opgeslagen.";
}

void TestDialogs::messageShowsItsWholeText()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // The window's font, which the boxes take.
    QWidget parent;
    QFont font = parent.font();
    font.setFamilies({embeddedFontFamily()});
    font.setPointSizeF(7.5);
    parent.setFont(font);
    parent.resize(800, 600);
    parent.show();
    QtDialogs dialogs(&parent);
    Measured measured;
    // Must come before the calls below, which block until the callback has closed the box.
    measureNextBox(measured, text);
    if (kind == u"ask")
        dialogs.ask(text);
    else if (kind == u"ask note")
        dialogs.ask(text, QStringLiteral("De import wacht tot u hebt gekozen."));
    else if (kind == u"offer")
        dialogs.offerReport(text);
    else
        dialogs.showMessage(text, MessageIcon::Information);
    QVERIFY(measured.found);
    // Shows that the box took over its parent's font, so the sizes were measured in the embedded
    // font and not in a system one.
    QCOMPARE(measured.family, embeddedFontFamily());
    QVERIFY2(measured.problem.isEmpty(), qPrintable(measured.problem));
}

void TestDialogs::reportDialogFitsTheScreen_data()
{
    QTest::addColumn<double>("scale"); // the window's font, as a desktop's scaling makes it
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("125 %") << 1.25;
    QTest::newRow("150 %") << 1.5;
}

// The report of a run with every reason, long details and long cells: the
// dialog stays inside the screen's available area, its buttons on it, and
// every column header reads whole.
void TestDialogs::reportDialogFitsTheScreen()
{
    QFETCH(double, scale);
    QWidget parent;
    QFont font = parent.font();
    font.setFamilies({embeddedFontFamily()});
    // At 150 % this makes 7.5 * 1.5 = 11.25 points.
    font.setPointSizeF(7.5 * scale);
    parent.setFont(font);
    parent.resize(400, 300);
    parent.show();
    ReportCollector report;
    // One row for each reason, cast from 0 up to kReasonCount - 1, with unbroken runs of 200 and
    // 120 characters that cannot wrap between words.
    for (int r = 0; r < kReasonCount; ++r)
        report.add(ReportEntry{r + 1, QStringLiteral("Kolom Grootb. Kostpr. verkoop"), QString(200, u'x'), Reason(r),
                               QStringLiteral("de database zegt: ") + QString(120, u'y'), 1000 + r});
    ChangeCollector changes;
    changes.add(ChangeEntry{1, 1001, ChangeAction::Updated, QStringLiteral("artg_Omschrijving"), QString(50, u'a'), QString(50, u'b')});
    QtDialogs dialogs(&parent);
    // Starts as a failure and is cleared only once the dialog is visible, so a callback that never
    // gets that far fails the test.
    QString problem = QStringLiteral("no dialog");
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 5000);
        QWidget *dialog = QApplication::activeModalWidget();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
        QTest::qWait(100);
        const QRect available = dialog->screen()->availableGeometry();
        problem.clear();
        // The frame geometry includes the title bar and borders, which must fit as well.
        if (!available.contains(dialog->frameGeometry()))
            problem = QStringLiteral("frame %1,%2 %3x%4 beyond %5x%6")
                          .arg(dialog->frameGeometry().x()).arg(dialog->frameGeometry().y())
                          .arg(dialog->frameGeometry().width()).arg(dialog->frameGeometry().height())
                          .arg(available.width()).arg(available.height());
        for (const char *name : {"cmdOpslaan", "cmdSluiten"}) {
            auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
            // A button's own position is relative to its parent widget; it is mapped to global
            // coordinates to be comparable with the screen's area.
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            if (problem.isEmpty() && (!button->isVisible() || !available.contains(onScreen)))
                problem = QStringLiteral("%1 off the screen").arg(QString::fromLatin1(name));
        }
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblVerslag"));
        // Stops at the first problem, so an earlier message is not overwritten. A header text of
        // 80 px needs a column of at least 90 px.
        for (int column = 0; problem.isEmpty() && column < table->columnCount(); ++column) {
            const QString header = table->horizontalHeaderItem(column)->text();
            if (table->columnWidth(column) < table->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 10)
                problem = QStringLiteral("header %1 cut").arg(header);
        }
        dialog->close();
    });
    dialogs.showReport(report, &changes);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Whatever the system's language, the file dialog dates its files in Dutch,
// in a column wide enough for the whole date.
void TestDialogs::fileDialogDatesAreDutch()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("artikelgroepen.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1;Banden\r\n");
    QVERIFY(file.flush()); // a later flush would date the file anew
    // Setting the time needs the file open, hence before close(). Day 30 cannot be read as a
    // month, and 14:05 tells a 24-hour clock from a 12-hour one.
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 30), QTime(14, 5)), QFileDevice::FileModificationTime));
    file.close();
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    QtDialogs dialogs(&parent);
    QString shown, problem;
    QTimer::singleShot(0, [&] {
        // The cast also requires Qt's own dialog class, as the steps below reach into its child
        // widgets.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr, 5000);
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(details);
        // The date column is shown only in the detail view.
        dialog->setViewMode(QFileDialog::Detail);
        QAbstractItemModel *model = details->model();
        QModelIndex row;
        // The file model fills in the background, so the search is repeated until the row turns
        // up; an invalid index means not listed yet. Column 0 holds the name, column 3 the
        // modification date.
        QTRY_VERIFY_WITH_TIMEOUT((row = [&] {
            const QModelIndex root = details->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                if (model->index(r, 0, root).data().toString() == u"artikelgroepen.csv")
                    return model->index(r, 3, root);
            }
            return QModelIndex();
        }()).isValid(), 5000);
        shown = row.data().toString();
        // Leaves time for the columns to take their widths before one is measured.
        QTest::qWait(50);
        const int needed = details->fontMetrics().horizontalAdvance(shown);
        if (details->header()->sectionSize(3) < needed)
            problem = QStringLiteral("date column %1 px, date %2 px").arg(details->header()->sectionSize(3)).arg(needed);
        // Closes the dialog without a choice, so chooseFile returns.
        dialog->reject();
    });
    dialogs.chooseFile(folder.path());
    // If the callback stopped early, shown is still empty and this comparison fails.
    QCOMPARE(shown, QStringLiteral("30-12-2026 14:05"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Creates a QApplication, which widgets need.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
