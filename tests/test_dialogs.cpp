#include "app/embedded_font.h"
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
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
};

namespace {

struct Measured {
    bool found = false;
    QString family;
    QString problem;
};

// Measures the modal box once it is up, then closes it.
void measureNextBox(Measured &measured, const QString &text)
{
    QTimer::singleShot(0, [&measured, text] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 5000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
        QTest::qWait(50);
        measured.found = true;
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        measured.family = label->font().family();
        const QFontMetrics metrics(label->font());
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                  Qt::TextWordWrap | int(label->alignment()), text);
        if (needed.width() > label->contentsRect().width() || needed.height() > label->contentsRect().height())
            measured.problem = QStringLiteral("text needs %1x%2, has %3x%4")
                                   .arg(needed.width()).arg(needed.height())
                                   .arg(label->contentsRect().width()).arg(label->contentsRect().height());
        else if (label->geometry().right() > box->contentsRect().right())
            measured.problem = QStringLiteral("label beyond the box");
        const int title = box->fontMetrics().horizontalAdvance(applicationTitle());
        if (measured.problem.isEmpty() && box->width() < title + 60)
            measured.problem = QStringLiteral("box %1 px, title %2 px").arg(box->width()).arg(title);
        box->done(QMessageBox::Ok);
    });
}

} // namespace

void TestDialogs::messageShowsItsWholeText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "message" << "Gereed!";
    QTest::newRow("dry run") << "message" << "Proefimport gereed: er is niets opgeslagen.";
    QTest::newRow("long path") << "message"
                               << "Het bestand kan niet worden geopend: /home/gebruiker/Documenten/Artikelgroepen/export van "
                                  "de leverancier 2026-12-30 definitief.csv";
    QTest::newRow("stopped") << "message" << "De import is gestopt na 111300 regels: 110000 aangemaakt, 1300 bijgewerkt.";
    QTest::newRow("lines") << "message" << "Controleer de ingaven.\r\n\r\nKolom Artikelgroep en\r\nOmschrijving zijn verplicht.\r\n";
    QTest::newRow("question") << "ask" << "Er loopt een import. Stoppen en afsluiten?";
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
    measureNextBox(measured, text);
    if (kind == u"ask")
        dialogs.ask(text);
    else if (kind == u"offer")
        dialogs.offerReport(text);
    else
        dialogs.showMessage(text, MessageIcon::Information);
    QVERIFY(measured.found);
    QCOMPARE(measured.family, embeddedFontFamily());
    QVERIFY2(measured.problem.isEmpty(), qPrintable(measured.problem));
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
