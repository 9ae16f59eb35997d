// Undoing an import from its change list: the table as it was before, what
// changed since left alone and told, on SQLite and PostgreSQL, for real and
// as a dry run, and whatever ends the undo half-way.
#include "import/change_list.h"
#include "import/change_list_reader.h"
#include "import/import_run.h"
#include "import/undo_run.h"
#include "settings/installation.h"
#include "support/batch_process.h"
#include "support/csv_reader.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

#include <sys/types.h>

using namespace agi;
using Backend = TestDatabase::Backend;

// QTest::addColumn and QFETCH carry the data rows' values through QMetaType, by type. The macro
// specialises a template of the global namespace, so both lines have to stay outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(TestDatabase::Backend)
Q_DECLARE_METATYPE(agi::CommitMode)

namespace {

// The order matters to dump(): it puts artg_Id in front of these, so the group number is at index
// 1 of a row, and TmsUpdate has to stay last because it is dropped as the last cell. undoCases()
// cuts the joined rows at the same places.
const char *kColumns = "artg_Artikelgroep, artg_Omschrijving, artg_Merk, artg_Inkoopkorting, artg_NietInBudget, "
                       "artg_AldocLeverancierskode, artg_Kladblok, Uid, TmsCreate, TmsUpdate";

// Every row as text, in group order; TmsUpdate left out for the groups
// named (an undo stamps what it puts back), and the key when asked (a group
// that comes back gets a new one).
QStringList dump(TestDatabase &db, const QSet<int> &stamped = {}, bool withKey = true)
{
    QStringList rows;
    const QString sql = QStringLiteral("SELECT artg_Id, %1 FROM ArtikelGroepstam ORDER BY artg_Artikelgroep, artg_Id").arg(QLatin1String(kColumns));
    // Each row is taken as a copy, because cells are cut from it before it is joined.
    for (QVariantList row : db.rows(sql)) {
        // The stamp goes before the key does: once the first cell is gone, index 1 would hold the
        // description instead of the group number.
        if (stamped.contains(row[1].toInt()))
            row.removeLast();
        if (!withKey)
            row.removeFirst();
        QStringList cells;
        // Null gets a mark of its own, so a column put back as an empty text instead of Null shows
        // as a difference. Date-times held as text lose their T separator, so both ways of writing
        // one compare equal. The same replacement touches each capital T in other text ('Twee'
        // becomes ' wee'), so a dump is for comparing with another dump, not for reading names
        // from.
        for (const QVariant &value : row) {
            if (value.isNull())
                cells.append(QStringLiteral("<null>"));
            else if (value.typeId() == QMetaType::QDateTime)
                cells.append(value.toDateTime().toString(Qt::ISODateWithMs));
            else
                cells.append(value.toString().replace(u'T', u' '));
        }
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// Replaces whatever the file held, which tornChangeOfAKilledRunIsLeftOut() needs as it writes the
// same path again for each cut. A short write aborts the whole program: a QVERIFY here would only
// return from the helper and let the test go on without its input.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Imports the source, its change list written to listPath.
RunCounters importInto(TestDatabase &db, const QString &source, const QString &listPath)
{
    // Runs the import inside the test process, without the batch program, so the counters come
    // back directly. The sources given to this helper have five cells a line, matching the five
    // mappings to "1" through "5"; a line of another shape needs other mappings.
    Store store(db.installation(), db.settings());
    FakeFrontEnd frontEnd;
    frontEnd.map(1, QStringLiteral("1"));
    frontEnd.map(2, QStringLiteral("2"));
    frontEnd.map(4, QStringLiteral("3"));
    frontEnd.map(7, QStringLiteral("4"));
    frontEnd.map(19, QStringLiteral("5"));
    frontEnd.checks[Option::OmschrijvingOverschrijven] = 1;
    frontEnd.path = source;
    RunCounters counters;
    ImportContext context{frontEnd, store, db.settings(), counters};
    // The context holds only a pointer to the list, so the list has to live until
    // ImporteerBestand() has returned.
    CsvChangeFile list(listPath, changeRunOf(ChangeRunKind::Import, source, db.settings()));
    context.changes = &list;
    const RunOutcome outcome = ImporteerBestand(context);
    // The tests using this helper build on an import that ran to its end, so anything else ends
    // the program with the run's own message instead of failing later in a check on the undo.
    if (outcome.end != RunEnd::Completed)
        qFatal("the import failed: %s", qPrintable(outcome.message));
    // The list is closed only after a completed run. listChangedAfterItsRun() relies on the
    // closing row being in the file by the time this helper returns.
    list.finish();
    return counters;
}

// What one undo left behind. The counters are updated by the undo as it runs, while committed is
// the last copy it handed to its callback; the fault tests compare the two to see that nothing was
// counted without being told as committed.
struct UndoResult {
    RunOutcome outcome;
    UndoCounters counters;
    UndoCounters committed;
    ReportCollector report;
};

// Undoes listPath inside the test process. With undoListPath the undo writes a change list of its
// own, which can be undone in turn. A clock that is given replaces the context's own, and
// faultsMidUndo() uses it as a hook into the middle of the run. Nothing here asks the list whether
// it was changed after its run: that refusal comes from the batch program, so an edited list can
// be undone through this helper.
UndoResult undoFrom(TestDatabase &db, const QString &listPath, CommitMode mode = CommitMode::PerLine,
                    const QString &undoListPath = {}, std::function<QDateTime()> clock = nullptr)
{
    // The context below refers to the counters and the report inside this object, so it has to
    // stay where it is until undoChanges() returns.
    UndoResult result;
    ChangeListFile list(listPath);
    Store store(db.installation(), db.settings());
    FakeFrontEnd frontEnd;
    UndoContext context{frontEnd, store, db.settings(), list, result.counters};
    context.report = &result.report;
    context.commitMode = mode;
    if (clock)
        context.clock = clock;
    // Each call overwrites the last, so what remains is the state at the final commit that was
    // reported. A run that ends before its first report leaves the counters as they were
    // constructed.
    context.committed = [&](const UndoCounters &counters) {
        result.committed = counters;
        return QString();
    };
    // Declared outside the if because context.changes points into it: the list has to outlive the
    // call to undoChanges(). Without a path it stays empty and the context's own setting for
    // changes is left alone.
    std::optional<CsvChangeFile> undoList;
    if (!undoListPath.isEmpty()) {
        // The kind is written into the list, and a list of a dry undo has to be recognisable as
        // such: dryRunShowsWhatTheUndoDoes() reads it back.
        undoList.emplace(undoListPath, changeRunOf(mode == CommitMode::DryRun ? ChangeRunKind::DryUndo : ChangeRunKind::Undo,
                                                   listPath, db.settings()));
        context.changes = &*undoList;
    }
    result.outcome = undoChanges(context);
    // Closed whatever the outcome was, unlike the import's list, so that
    // sessionsEndedAtRandomMoments() can count the deletions in the list of an undo that ended
    // early.
    if (undoList)
        undoList->finish();
    return result;
}

// Groups 1 to 3 and 50 stand before the import (3 without a brand, 1 with a
// discount that has no short binary form); the import updates 1 to 3 (2 by
// two lines) and creates 10 (and updates it on a later line) and 11.
void seed(TestDatabase &db)
{
    // Group 2 has empty texts in artg_AldocLeverancierskode and artg_Kladblok where group 3 has
    // Null, so a mix-up of the two shows in dump(). Groups 1 and 50 have milliseconds in their
    // stamps, to show a loss of precision, and group 50 is in no import line, so it has to keep
    // even its TmsUpdate.
    db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk, artg_Inkoopkorting, "
                           "artg_NietInBudget, artg_AldocLeverancierskode, artg_Kladblok, Uid, TmsCreate, TmsUpdate) VALUES "
                           "(1, 'Een', 'Merk 1', 0.1, false, 'A1', 'notitie', 7, '2020-01-02 03:04:05.678', '2021-02-03 04:05:06.789'), "
                           "(2, 'Twee', 'Merk 2', 2.5, true, '', '', 7, '2020-01-02 03:04:05', '2021-02-03 04:05:06'), "
                           "(3, 'Drie', NULL, 0, false, NULL, NULL, 7, NULL, NULL), "
                           "(50, 'Vijftig', 'Merk 50', 1, true, 'X', '', 7, '2019-05-06 07:08:09.010', '2019-05-06 07:08:09.010')"));
}

// Seven lines for five groups. The import counts lines: 10 and 11 are created (2), and 1, 2, 3,
// the second line of 2 and the second line of 10 are updates (5). The undo counts groups: 1, 2 and
// 3 are put back (3), 10 and 11 deleted (2). undoCases() checks these numbers, so a line added
// here changes them.
const QByteArray kImportLines = "1;Nieuw een;MerkA;12.5;ja\r\n"
                                "2;Nieuw twee;MerkB;7;nee\r\n"
                                "3;Nieuw drie;MerkC;0.3;ja\r\n"
                                "10;Tien;M10;1;ja\r\n"
                                "2;Twee weer;MerkB2;8;nee\r\n"
                                "11;Elf;M11;2;nee\r\n"
                                "10;Tien bijgewerkt;M10;1;ja\r\n";

// The groups that stood before the import and are updated by it. Their TmsUpdate is left out of
// comparisons, as putting them back gives them a new one.
const QSet<int> kUpdated{1, 2, 3};

// Imports groups 1..count, each created, with its change list at listPath.
void importCreated(TestDatabase &db, int count, const QString &folder, const QString &listPath)
{
    // Goes through the batch program, so the list is one that a real process wrote. The groups are
    // created only if the table does not hold them yet. The description 'Groep ' plus the number
    // is what later checks rebuild in SQL to see that a remaining row is whole, so the two have to
    // change together.
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += QByteArray::number(i) + ";Groep " + QByteArray::number(i) + "\r\n";
    const QString source = QDir(folder).filePath(QStringLiteral("bron.csv"));
    writeFile(source, lines);
    // Commits per 100 lines, which keeps the preparation of thousands of groups short. The list is
    // written to the given path, outside the source's own name.
    const BatchResult imported = runBatch(db.installationFolder(), source,
                                          groupAndDescription() + QStringList{"--vastleggen", "per-100", "--wijzigingen", listPath});
    if (imported.exitCode != 0)
        qFatal("the import failed: %s", qPrintable(imported.err));
}

// How many groups the undo's own list names as deleted.
int deletedInList(const QString &path)
{
    QFile list(path);
    // No count can be -1, so a list that is missing or unreadable fails the comparison instead of
    // passing for one without deletions.
    if (!list.open(QIODevice::ReadOnly))
        return -1;
    int deleted = 0;
    for (const QByteArray &line : list.readAll().split('\n')) {
        // A deleted group has a line for each of its columns; only the one for artg_Artikelgroep
        // is counted, which makes it one per group. The line is lowered first because the case of
        // a column name depends on the database: PostgreSQL folds unquoted names to lower case.
        if (line.toLower().contains(";verwijderd;artg_artikelgroep;"))
            ++deleted;
    }
    return deleted;
}


} // namespace

// Qt Test runs the private slots in the order declared here and pairs each test with the slot of
// the same name ending in _data. init() and cleanup() run around each data row, not just around
// each test, so no row sees the database, lists or sources of the one before it. What is outside
// the folder, such as the PostgreSQL server, the TZ variable or a mount, has to be put right by
// the test that touches it.
class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listReadsBackExactly();
    void valuesTheTableCannotHoldAreRefused_data();
    void valuesTheTableCannotHoldAreRefused();
    void listChangedAfterItsRun_data();
    void listChangedAfterItsRun();
    void dateTimesInADaylightSavingGap();
    void countersAddUp_data();
    void countersAddUp();
    void anyLineEndReadsTheSame_data();
    void anyLineEndReadsTheSame();
    void damagedListsAreRefused_data();
    void damagedListsAreRefused();
    void tornChangeOfAKilledRunIsLeftOut();
    void undoCases_data();
    void undoCases();
    void dryRunShowsWhatTheUndoDoes_data();
    void dryRunShowsWhatTheUndoDoes();
    void faultsMidUndo_data();
    void faultsMidUndo();
    void batchRefusesListsOfOtherRunsAndDatabases();
    void killedBatchUndo_data();
    void killedBatchUndo();
    void frozenServerEndsTheUndo();
    void sessionsEndedAtRandomMoments_data();
    void sessionsEndedAtRandomMoments();
    void fullDiskEndsTheUndo_data();
    void fullDiskEndsTheUndo();

private:
    // Holds the installation, sources and lists of one data row. It is a pointer so that init()
    // can make a new folder and cleanup() can remove the old one at a known moment.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestUndo::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
}

void TestUndo::cleanup()
{
    // Removes the folder with all that is in it, so nothing may be mounted in it any more:
    // fullDiskEndsTheUndo() unmounts its small disk before it returns.
    dir_.reset();
}

// What the list says of each value reads back as that value: Null apart from
// the empty text, numbers and date-times to the last digit stored.
void TestUndo::listReadsBackExactly()
{
    // Uses no database: the entries are written by writeChangesCsv() and read by ChangeListFile,
    // so a difference can only come from the list's format. The source name contains a semicolon,
    // the cell separator, and so has to be quoted to come back whole.
    const QString path = dir_->filePath(QStringLiteral("lijst.csv"));
    ConnectionSettings settings{QStringLiteral("SERVER\\INST"), QStringLiteral("Varnix"), QString(), QString()};
    ChangeRun run = changeRunOf(ChangeRunKind::Import, QStringLiteral("C:\\bron; met puntkomma.csv"), settings);
    const QDateTime moment(QDate(2026, 12, 31), QTime(10, 15, 2, 125));
    const std::vector<ChangeEntry> changes{
        changeEntry(1, 5, ChangeAction::Updated, QStringLiteral("artg_Merk"), QVariant(), QStringLiteral("")),
        changeEntry(1, 5, ChangeAction::Updated, QStringLiteral("artg_Omschrijving"), QStringLiteral(" twee\r\nregels; \"x\" "),
                    QVariant()),
        changeEntry(1, 5, ChangeAction::Updated, QStringLiteral("artg_Inkoopkorting"), 0.1, 1e-7),
        changeEntry(1, 5, ChangeAction::Updated, QStringLiteral("TmsUpdate"), moment, moment.addMSecs(1)),
        changeEntry(2, 6, ChangeAction::Created, QStringLiteral("artg_NietInBudget"), QVariant(), true),
    };
    writeChangesCsv(path, run, changes);

    ChangeListFile list(path);
    QCOMPARE(list.runs().size(), size_t(1));
    QCOMPARE(list.runs()[0].server, QStringLiteral("SERVER\\INST"));
    QCOMPARE(list.runs()[0].source, QStringLiteral("C:\\bron; met puntkomma.csv"));
    // Compared as milliseconds since the epoch, so that only the instant counts and not how the
    // time zone is held after reading.
    QCOMPARE(list.runs()[0].started.toMSecsSinceEpoch(), run.started.toMSecsSinceEpoch());
    QCOMPARE(list.groupCount(), 2);
    // The group changed last comes first.
    const ListedGroup six = list.group(0);
    QCOMPARE(six.group, 6);
    QCOMPARE(six.action, ChangeAction::Created);
    // The yes/no value true is written as 1.
    QCOMPARE(six.columns[0].newValue, QStringLiteral("1"));
    const ListedGroup five = list.group(1);
    QCOMPARE(five.columns.size(), size_t(4));
    // The old Null and the new empty text both have no characters in the file; only the Null
    // column tells them apart, so both flags are checked along with the value.
    QVERIFY(five.columns[0].oldNull);
    QVERIFY(!five.columns[0].newNull);
    QCOMPARE(five.columns[0].newValue, QString());
    QCOMPARE(five.columns[1].oldValue, QStringLiteral(" twee\r\nregels; \"x\" "));
    QVERIFY(five.columns[1].newNull);
    QCOMPARE(five.columns[2].oldValue.toDouble(), 0.1);
    // Checked as text, not as a number, because the point is the notation: plain decimals without
    // an exponent.
    QCOMPARE(five.columns[2].newValue, QStringLiteral("0.0000001"));
    QCOMPARE(QDateTime::fromString(five.columns[3].oldValue, Qt::ISODateWithMs), moment);
}

void TestUndo::valuesTheTableCannotHoldAreRefused_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("says");
    for (const auto &[name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}}) {
        // The value that does not fit is in the Oud cell, the one an undo would store. Sixty
        // characters against a column of fifty gives the two numbers in the expected message.
        QTest::addRow("%s, a text longer than its column", name)
            << backend << QByteArray("3;1;bijgewerkt;artg_Merk;") + QByteArray(60, 'x') + ";Merk;;;;;" << "60 tekens lang; de kolom houdt er 50";
        QTest::addRow("%s, a number beyond an integer column", name)
            << backend << QByteArray("3;1;bijgewerkt;artg_Assortimentsgroep;99999999999;4;;;;;") << "buiten";
        QTest::addRow("%s, a yes/no of 2", name) << backend << QByteArray("3;1;bijgewerkt;artg_NietInBudget;2;1;;;;;") << "";
        QTest::addRow("%s, no number at all", name) << backend << QByteArray("3;1;bijgewerkt;artg_Inkoopkorting;veel;1;;;;;") << "past niet";
    }
}

// A list with a value its column cannot hold was made for another table or
// edited: it is refused before anything is stored, naming the list's line
// (exit 2), rather than leaving groups at their imported values one by one.
void TestUndo::valuesTheTableCannotHoldAreRefused()
{
    QFETCH(Backend, backend);
    QFETCH(QByteArray, change);
    QFETCH(QString, says);
    AGI_REQUIRE_BACKEND(backend);
    TestDatabase db(backend, dir_->filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk) VALUES (1, 'Een', 'Merk'), (2, 'Twee', 'Merk')"));
    // The state to compare with at the end. Group 2's change could be undone on its own, so an
    // undo that stored what it could before meeting the bad value would show in this comparison.
    const QStringList before = dump(db);
    const QString list = dir_->filePath(QStringLiteral("lijst.csv"));
    // Group 2's good change comes first in the file; the bad one is on line 4.
    writeFile(list, "\xEF\xBB\xBFRegel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database\r\n"
                    ";;import;;;;;2026-12-31T10:00:00.000+01:00;bron.csv;" + db.settings().Servernaam.toUtf8() + ";"
                        + db.settings().Databasenaam.toUtf8() + "\r\n"
                    "2;2;bijgewerkt;artg_Omschrijving;Oud twee;Twee;;;;;\r\n" + change + "\r\n");
    const BatchResult result = runBatchWith(db.installationFolder(), {QStringLiteral("--terugdraaien"), list});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral("regel 4 noemt")), qPrintable(result.err));
    QVERIFY2(result.err.contains(says), qPrintable(result.err));
    QVERIFY2(!result.out.contains(QStringLiteral("Gereed!")), qPrintable(result.out));
    QCOMPARE(dump(db), before);
}

void TestUndo::listChangedAfterItsRun_data()
{
    // The name of the edit picks the branch in the test that changes the file's bytes.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("says"); // empty: the list reads as its run wrote it
    QTest::newRow("as written") << "" << "";
    QTest::newRow("saved again with LF line ends and no byte-order mark") << "lf" << "";
    QTest::newRow("a number rounded, as a spreadsheet program saves it") << "round" << "controlegetal";
    QTest::newRow("a group's lines taken out") << "remove" << "noemt 31 wijzigingen van de run waar de run er 36 schreef";
    QTest::newRow("a line added after the run's end") << "append" << "na het einde van de run";
}

// The row closing a run holds the count and digest of its changes: a list
// changed after its run is told (and refused by the batch without
// --gewijzigde-lijst), one saved again with other line ends is not.
void TestUndo::listChangedAfterItsRun()
{
    QFETCH(QString, edit);
    QFETCH(QString, says);
    TestDatabase db(Backend::Sqlite, dir_->filePath(QStringLiteral("installatie")));
    db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Inkoopkorting) VALUES (1, 'Een', 0.1)"));
    const QString source = dir_->filePath(QStringLiteral("bron.csv"));
    // 0.30000000000000004 is the double next to 0.3 and needs all 17 digits to be told from it, so
    // a program that rounds to fewer writes another number.
    writeFile(source, "1;Nieuw een;M;0.30000000000000004;ja\r\n2;Twee;M2;1;nee\r\n");
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importInto(db, source, list);
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Without the closing row there would be no count or digest to compare with, and the rows that
    // expect a message would fail for the wrong reason.
    QVERIFY(bytes.contains(";;einde;"));
    // The lf branch changes each line end and takes off the three bytes of the byte-order mark,
    // yet has to read as unchanged: the digest does not depend on either.
    if (edit == u"lf") {
        bytes.replace("\r\n", "\n");
        bytes.remove(0, 3);
    } else if (edit == u"round") {
        // Makes sure there is something to replace; otherwise the list would stay as written and
        // the test would blame the reader.
        QVERIFY(bytes.contains(";0.30000000000000004;"));
        bytes.replace(";0.30000000000000004;", ";0.3;");
    } else if (edit == u"remove") {
        QList<QByteArray> lines = bytes.split('\n');
        lines.removeIf([](const QByteArray &line) { return line.startsWith("1;1;"); });
        bytes = lines.join('\n');
    } else if (edit == u"append") {
        bytes += "2;2;nieuw;artg_Merk;;X;;;;;\r\n";
    }
    writeFile(list, bytes);
    // A list changed after its run can still be opened: the constructor does not throw for it, and
    // changedAfterRun() returns either nothing or the text that says what differs. Refusing it is
    // up to the caller.
    ChangeListFile read(list);
    if (says.isEmpty()) {
        QVERIFY2(!read.changedAfterRun(), qPrintable(read.changedAfterRun().value_or(QString())));
        return;
    }
    QVERIFY(read.changedAfterRun().has_value());
    QVERIFY2(read.changedAfterRun()->contains(says), qPrintable(*read.changedAfterRun()));
}

// A group created at a time that does not exist on the undoing machine's
// clock (02:30 on the last Sunday of March, imported elsewhere) is compared
// as the date and time it says: deleted, and brought back by the undo of
// the undo exactly as it was.
void TestUndo::dateTimesInADaylightSavingGap()
{
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing; the guard below uses that difference to restore either state exactly.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/Amsterdam");
    ::tzset();
    // Runs on each way out, including the return inside a failing QVERIFY2, so the tests after
    // this one do not run in this zone. tzset() is called after the change, as the C library
    // otherwise may go on with the zone it read before.
    auto restoreZone = qScopeGuard([&] {
        if (zoneBefore.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zoneBefore);
        ::tzset();
    });
    // For a time that the clock skips, QDateTime either is invalid or moves to another time,
    // depending on the Qt version; both prove the gap. If 02:30 came back as it was, the zone data
    // did not take effect.
    QVERIFY2(!QDateTime(QDate(2026, 3, 29), QTime(2, 30)).isValid() || QDateTime(QDate(2026, 3, 29), QTime(2, 30)).time() != QTime(2, 30),
             "02:30 on 29 March 2026 is no gap in this zone: the test would show nothing");
    TestDatabase db(Backend::Sqlite, dir_->filePath(QStringLiteral("installatie")));
    // The row keeps its stamps with a space and the list below has them with a T, so the
    // comparison has to be of date and time, not of characters. Going through local time would
    // move 02:30 to another hour, and the group would then look changed since the import.
    db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, TmsCreate, TmsUpdate) VALUES "
                           "(70, 'Zeventig', '2026-03-29 02:30:00.000', '2026-03-29 02:30:00.250')"));
    const QString list = dir_->filePath(QStringLiteral("lijst.csv"));
    writeFile(list, "\xEF\xBB\xBFRegel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database\r\n"
                    ";;import;;;;;2026-03-29T02:30:00.000+00:00;bron.csv;" + db.settings().Servernaam.toUtf8() + ";"
                        + db.settings().Databasenaam.toUtf8() + "\r\n"
                    "1;70;nieuw;artg_Artikelgroep;;70;;;;;\r\n"
                    "1;70;nieuw;artg_Omschrijving;;Zeventig;;;;;\r\n"
                    "1;70;nieuw;TmsCreate;;2026-03-29T02:30:00.000;;;;;\r\n"
                    "1;70;nieuw;TmsUpdate;;2026-03-29T02:30:00.250;;;;;\r\n");
    const QString undoList = dir_->filePath(QStringLiteral("terug.csv"));
    // Writes its own list as well, as the second half of the test undoes that one.
    const UndoResult undone = undoFrom(db, list, CommitMode::PerLine, undoList);
    QCOMPARE(undone.outcome.end, RunEnd::Completed);
    QCOMPARE(undone.counters.deleted, 1);
    QCOMPARE(db.count(), 0);

    const UndoResult back = undoFrom(db, undoList);
    QCOMPARE(back.outcome.end, RunEnd::Completed);
    // A group that was deleted and is inserted again counts as restored, just as an updated group
    // that gets its old values back does.
    QCOMPARE(back.counters.restored, 1);
    // Joined in SQL so that the stored text itself is compared, without a date-time conversion on
    // the test's side. TmsUpdate is part of it: a group that is brought back gets the stamp it
    // had, whereas a group whose columns are put back gets a new one.
    QCOMPARE(db.scalar(QStringLiteral("SELECT TmsCreate || '|' || TmsUpdate FROM ArtikelGroepstam WHERE artg_Artikelgroep = 70")).toString(),
             QStringLiteral("2026-03-29 02:30:00.000|2026-03-29 02:30:00.250"));
}

void TestUndo::countersAddUp_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::Sqlite;
    QTest::newRow("postgresql") << Backend::Postgres;
}

// A group the import gave only a new stamp (its line held what the row
// held) has nothing to take back, and is counted all the same: the undo's
// counters add up to the groups it read.
void TestUndo::countersAddUp()
{
    QFETCH(Backend, backend);
    AGI_REQUIRE_BACKEND(backend);
    TestDatabase db(backend, dir_->filePath(QStringLiteral("installatie")));
    // The three possible outcomes in one list: 60 gets a line equal to what it holds, 61 does not
    // exist yet, and 62 gets another description. The milliseconds of 62's stamp are looked for in
    // the list below.
    db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk, TmsUpdate) VALUES "
                           "(60, 'Zestig', 'Merk 60', NULL), (62, 'Oud', 'Merk 62', '2020-06-01 11:11:11.456')"));
    const QString source = dir_->filePath(QStringLiteral("bron.csv"));
    writeFile(source, "60;Zestig;Merk 60;0;nee\r\n61;Nieuw;M61;0;nee\r\n62;Nieuw;Merk 62;0;nee\r\n");
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    const RunCounters imported = importInto(db, source, list);
    QCOMPARE(imported.updated, 2);
    QCOMPARE(imported.created, 1);
    // Old and new date-times in one form, whatever form the database keeps.
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral(";62;bijgewerkt;TmsUpdate;2020-06-01T11:11:11.456;2"), Qt::CaseInsensitive), qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
        // Looks for a cell that starts with a date followed by a space and an hour, the form in
        // which a database may return its stamps as text. None may get into the list, or lists
        // from the two databases would differ in form.
        QVERIFY2(!QRegularExpression(QStringLiteral(";\\d{4}-\\d{2}-\\d{2} \\d{2}:")).match(text).hasMatch(), qPrintable(text));
    }
    const UndoResult undone = undoFrom(db, list);
    QCOMPARE(undone.outcome.end, RunEnd::Completed);
    // Three groups read: 62 restored, 61 deleted and 60 skipped, so 3 = 1 + 1 + 1. The parentheses
    // around the lists keep their commas from splitting the arguments of the macro.
    QCOMPARE((QList<int>{undone.counters.groups, undone.counters.restored, undone.counters.deleted, undone.counters.skipped}),
             (QList<int>{3, 1, 1, 1}));
    QCOMPARE(undone.counters.groups, undone.counters.restored + undone.counters.deleted + undone.counters.skipped);
    // The skipped group is reported with a reason of its own, so a reader of the report can tell
    // it from one that was changed since.
    QCOMPARE(undone.report.count(Reason::OnlyStamped), 1);
    QCOMPARE(undone.report.entries().at(0).group, 60);
}

void TestUndo::anyLineEndReadsTheSame_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<int>("longer"); // characters added to a value: records longer than a read
    QTest::newRow("CR LF, with a byte-order mark") << QByteArray("\r\n") << true << 0;
    QTest::newRow("LF") << QByteArray("\n") << true << 0;
    QTest::newRow("LF, without a byte-order mark") << QByteArray("\n") << false << 0;
    QTest::newRow("CR") << QByteArray("\r") << true << 0;
    QTest::newRow("CR, records longer than a read") << QByteArray("\r") << true << 100000;
    // 65495 counts on the exact text of the last record built in the test: longer or shorter fixed
    // text moves the CR, and the row then no longer has CR and LF split over two reads.
    QTest::newRow("CR LF, records longer than a read") << QByteArray("\r\n") << true << 65495; // the CR the last byte of a read
}

// A list saved again by an editor or a spreadsheet program with other line
// ends reads as the list itself; a line end inside a quoted value stays
// part of the value, whatever the file's own line ends.
void TestUndo::anyLineEndReadsTheSame()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, bom);
    QFETCH(int, longer);
    // Added to the value of the last record only, so the records before it are short whatever the
    // row.
    const QByteArray more(longer, 'x');
    // The quoted value has CR LF inside in each data row, also where the records end in LF or CR
    // alone. A reader that normalised line ends before parsing would change it, and one that split
    // on line ends first would cut the record in two.
    QByteArray content = QByteArray(bom ? "\xEF\xBB\xBF" : "") + "Regel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database" + lineEnd
        + ";;import;;;;;2026-12-31T10:00:00.000+01:00;bron.csv;S;D" + lineEnd
        + "1;7;bijgewerkt;artg_Omschrijving;\"Oud\r\nover twee regels\";Nieuw;;;;;" + lineEnd
        + "1;7;bijgewerkt;artg_Merk;;M;oud;;;;" + lineEnd
        + "2;8;nieuw;artg_Omschrijving;;Acht" + more + ";;;;;" + lineEnd;
    const QString path = dir_->filePath(QStringLiteral("lijst.csv"));
    writeFile(path, content);
    ChangeListFile list(path);
    QCOMPARE(list.runs().size(), size_t(1));
    // Three change records of two groups: two columns of group 7 and one of group 8. The row that
    // opens the run is not counted as a change.
    QCOMPARE(list.changeCount(), qint64(3));
    QCOMPARE(list.groupCount(), qsizetype(2));
    QStringList groups;
    for (qsizetype i = 0; i < list.groupCount(); ++i) {
        const ListedGroup group = list.group(i);
        QStringList columns;
        for (const ListedColumn &column : group.columns)
            columns.append(QStringLiteral("%1=%2%3>%4").arg(column.column, column.oldValue, column.oldNull ? QStringLiteral("(null)") : QString(), column.newValue));
        groups.append(QStringLiteral("%1 %2: %3").arg(group.group).arg(actionText(group.action), columns.join(u',')));
    }
    // Group 8, changed last, comes first. Its old value reads as Null although its Null cell is
    // empty, because a created group had nothing before; for artg_Merk of group 7 the word oud in
    // that cell says so. The quoted value still has its own CR LF.
    QCOMPARE(groups, (QStringList{QStringLiteral("8 nieuw: artg_Omschrijving=(null)>Acht") + QString::fromLatin1(more),
                                  QStringLiteral("7 bijgewerkt: artg_Omschrijving=Oud\r\nover twee regels>Nieuw,artg_Merk=(null)>M")}));
}

void TestUndo::damagedListsAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says");
    const QByteArray header = "\xEF\xBB\xBFRegel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database\r\n";
    const QByteArray run = ";;import;;;;;2026-12-31T10:00:00.000+01:00;bron.csv;S;D\r\n";
    QTest::newRow("the header of an older version")
        << QByteArray("\xEF\xBB\xBFRegel;Artikelgroep;Actie;Kolom;Oud;Nieuw\r\n1;1;nieuw;artg_Merk;;A\r\n") << "oudere versie";
    QTest::newRow("no change list") << QByteArray("1;Groep\r\n") << "regel 1 is niet de kopregel";
    QTest::newRow("no run row") << header + "1;1;nieuw;artg_Merk;;A;;;;;\r\n" << "regel 2 is een wijziging vóór";
    // One semicolon less than the others: ten cells where the header has eleven.
    QTest::newRow("a cell missing") << header + run + "1;1;nieuw;artg_Merk;;A;;;;\r\n" << "regel 3 heeft 10 cellen";
    QTest::newRow("an unknown action") << header + run + "1;1;gewist;artg_Merk;;A;;;;;\r\n" << "onbekende actie: gewist";
    QTest::newRow("no group number") << header + run + "1;x;nieuw;artg_Merk;;A;;;;;\r\n" << "geen artikelgroep: x";
    QTest::newRow("an unknown Null mark") << header + run + "1;1;nieuw;artg_Merk;;A;leeg;;;;\r\n" << "Null een onbekende waarde";
    // The byte 0xFF occurs nowhere in valid UTF-8, so it cannot be taken for a character that
    // merely looks odd.
    QTest::newRow("bytes that are no UTF-8") << header + run + "1;1;nieuw;artg_Merk;;\xff;;;;;\r\n" << "geen geldige UTF-8";
    QTest::newRow("no time") << header + ";;import;;;;;gisteren;bron.csv;S;D\r\n" << "geen geldige tijd";
}

void TestUndo::damagedListsAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = dir_->filePath(QStringLiteral("lijst.csv"));
    writeFile(path, content);
    try {
        // The constructor reads and checks the whole list, so a damaged one never becomes an
        // object that an undo could start with.
        ChangeListFile list(path);
        QFAIL("the list was taken");
    } catch (const Error &e) {
        // The kind says that the input is at fault, not the database or the program; the text has
        // to name the exact defect, as one general message would fit all the rows.
        QCOMPARE(e.kind(), ErrorKind::InvalidUse);
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
    }
}

// A run killed while it wrote a unit's changes ahead of its commit leaves
// its list ending inside a change: wherever the cut falls, the list it was
// still writing reads without that change (the unit was never committed),
// and the same bytes under a finished list's name are still refused.
void TestUndo::tornChangeOfAKilledRunIsLeftOut()
{
    const QByteArray whole = "\xEF\xBB\xBFRegel;Artikelgroep;Actie;Kolom;Oud;Nieuw;Null;Tijd;Bron;Server;Database\r\n"
                             ";;import;;;;;2026-12-31T10:00:00.000+01:00;bron.csv;S;D\r\n"
                             "1;7;nieuw;artg_Omschrijving;;Zeven;;;;;\r\n";
    // Has a quoted value with a line end in it, so the cuts also fall within the quotes, between
    // CR and LF, and right after the closing quote, where a reader could take the rest for a whole
    // record.
    const QByteArray torn = "2;8;bijgewerkt;artg_Omschrijving;Oud;\"Nieuw\r\nover twee regels\";;;;;";
    // The ending .onvolledig is the name of a list still being written. The reader allows a torn
    // last change only under that name.
    const QString incomplete = dir_->filePath(QStringLiteral("lijst.csv.onvolledig"));
    const QString finished = dir_->filePath(QStringLiteral("lijst.csv"));
    // Goes from one byte of the change to all of it without its line end. Even that last one is
    // left out, because without a line end the record cannot be known to be complete: its final
    // cell might have gone on.
    for (qsizetype cut = 1; cut <= torn.size(); ++cut) {
        const QByteArray content = whole + torn.left(cut);
        writeFile(incomplete, content);
        ChangeListFile list(incomplete);
        QCOMPARE(list.changeCount(), qint64(1));
        QCOMPARE(list.groupCount(), qsizetype(1));
        QCOMPARE(list.group(0).group, 7);
        // The last cut is tried only under the unfinished name; what a finished list does with a
        // whole record that lacks a line end is not settled here.
        if (cut < torn.size()) {
            writeFile(finished, content);
            QVERIFY_THROWS_EXCEPTION(Error, ChangeListFile{finished});
        }
    }
    // The change whole, only its line end missing, is a change like any other.
    writeFile(incomplete, whole + torn + "\r");
    // A single CR is enough to end the record, so the second change now counts: 1 + 1 = 2.
    QCOMPARE(ChangeListFile(incomplete).changeCount(), qint64(2));
}

void TestUndo::undoCases_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("scenario");
    // Seven scenarios on both databases give fourteen rows. The test compares these texts
    // literally, so a scenario renamed here and not there would silently run as the plain case.
    for (const auto &[name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}}) {
        for (const char *scenario : {"plain", "column changed since", "created group changed since", "created group referred to",
                                     "undone twice", "undo of the undo", "list edited to name other columns"})
            QTest::addRow("%s, %s", name, scenario) << backend << QString::fromLatin1(scenario);
    }
}

void TestUndo::undoCases()
{
    QFETCH(Backend, backend);
    QFETCH(QString, scenario);
    AGI_REQUIRE_BACKEND(backend);
    TestDatabase db(backend, dir_->filePath(QStringLiteral("installatie")));
    // The PostgreSQL server outlives the test's folder. If an earlier run stopped between making
    // this table and dropping it, its reference would still hold on to rows of ArtikelGroepstam.
    // SQLite needs nothing of the kind, as its file is new for each row.
    if (backend == Backend::Postgres)
        db.exec(QStringLiteral("DROP TABLE IF EXISTS Artikelstam_test"));
    seed(db);
    const QStringList before = dump(db);
    const QString source = dir_->filePath(QStringLiteral("bron.csv"));
    writeFile(source, kImportLines);
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    const RunCounters imported = importInto(db, source, list);
    QCOMPARE(imported.created, 2);
    QCOMPARE(imported.updated, 5);
    // Taken without keys and without the stamps of groups 1 to 3, because it is compared with the
    // table after an undo of the undo: groups 10 and 11 then have new keys, and 1 to 3 new stamps.
    const QStringList afterImport = dump(db, kUpdated, false);

    QStringList expected = before;
    // The counts of an undo with nothing in its way. Each scenario below changes only what its own
    // obstacle alters.
    int restored = 3, deleted = 2, skipped = 0;
    // Only the brand was changed by hand, so group 1 still gets its other columns back and counts
    // as restored. The column that is left is counted as skipped besides that, which is why the
    // total here is 3 + 2 + 1 = 6 for five groups.
    if (scenario == u"column changed since") {
        db.exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merk = 'Ander' WHERE artg_Artikelgroep = 1"));
        // The first row is group 1, as dump() orders by group number. The separators around the
        // text keep the replacement to the one cell.
        expected[0].replace(QStringLiteral("|Merk 1|"), QStringLiteral("|Ander|"));
        skipped = 1;
    } else if (scenario == u"created group changed since") {
        // A created group is taken back whole or not at all: one changed column keeps the entire
        // row, so one deletion less and one skipped more.
        db.exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Omschrijving = 'Elf, met de hand' WHERE artg_Artikelgroep = 11"));
        deleted = 1;
        skipped = 1;
    } else if (scenario == u"created group referred to") {
        // The foreign key makes the database itself refuse the deletion of group 10. Nothing in
        // the group has changed, so only the attempt to delete it can bring this out.
        db.exec(QStringLiteral("CREATE TABLE Artikelstam_test (id integer PRIMARY KEY, groep integer REFERENCES ArtikelGroepstam (artg_Id))"));
        db.exec(QStringLiteral("INSERT INTO Artikelstam_test (id, groep) SELECT 1, artg_Id FROM ArtikelGroepstam WHERE artg_Artikelgroep = 10"));
        deleted = 1;
        skipped = 1;
    }
    if (scenario == u"list edited to name other columns") {
        // Lines added by hand for group 1: columns no import's update writes.
        QFile file(list);
        // Appended after the row that closed the run, so the list also counts as changed after its
        // run, which is what the first batch call below runs into.
        QVERIFY(file.open(QIODevice::Append));
        file.write("1;1;bijgewerkt;artg_Id;555;1;;;;;\r\n"
                   "1;1;bijgewerkt;Uid;99;7;;;;;\r\n"
                   "1;1;bijgewerkt;TmsCreate;2000-01-01T00:00:00.000;2020-01-02T03:04:05.678;;;;;\r\n"
                   "1;1;bijgewerkt;artg_Kladblok;weg;notitie;;;;;\r\n"
                   "1;1;bijgewerkt;iets_anders;1;2;;;;;\r\n");
        file.close();
        // Each of the five added columns is skipped and reported separately. Group 1 is still
        // restored from the lines the import wrote.
        skipped = 5;
        // A scheduled undo stops before anything is stored.
        db.writeConnectionFile();
        // The list no longer holds what its run wrote: refused, unless the edit was meant.
        const BatchResult refused = runBatchWith(db.installationFolder(), {QStringLiteral("--terugdraaien"), list});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("na de run gewijzigd")), qPrintable(refused.err));
        // The option lets the edited list through the first refusal, and the strict run then stops
        // on the columns it cannot put back, with another exit code: 1 where the refused list gave
        // 2.
        const BatchResult strict = runBatchWith(db.installationFolder(), {QStringLiteral("--terugdraaien"), list,
                                                                          QStringLiteral("--gewijzigde-lijst"), QStringLiteral("--streng")});
        QCOMPARE(strict.exitCode, 1);
        QVERIFY2(strict.err.contains(QStringLiteral("artg_Id, Uid, TmsCreate, artg_Kladblok, iets_anders")), qPrintable(strict.err));
        QCOMPARE(dump(db, kUpdated, false), afterImport);
    }
    const QString undoList = dir_->filePath(QStringLiteral("terug.csv"));
    // Runs after the two batch calls on the same table, which works only because both of them
    // stored nothing.
    const UndoResult undone = undoFrom(db, list, CommitMode::PerLine, undoList);
    QCOMPARE(undone.outcome.end, RunEnd::Completed);
    QCOMPARE(undone.counters.groups, 5);
    QCOMPARE(undone.counters.restored, restored);
    QCOMPARE(undone.counters.deleted, deleted);
    QCOMPARE(undone.counters.skipped, skipped);
    // Each skip has to have a failure in the report to explain it; a difference would mean that
    // something was left without being told.
    QCOMPARE(undone.report.failures(), qint64(skipped));
    QCOMPARE(undone.committed.skipped, skipped);

    if (scenario == u"created group changed since" || scenario == u"created group referred to") {
        // The group that stays is all that differs from before the import.
        const int kept = scenario == u"created group changed since" ? 11 : 10;
        // First proves that the undo left the group in place, then removes it by hand so that the
        // rest of the table can be compared with the state before the import. The table referring
        // to it goes first, or this deletion would be refused as well.
        QCOMPARE(db.count(QStringLiteral("artg_Artikelgroep = %1").arg(kept)), 1);
        if (scenario == u"created group referred to")
            db.exec(QStringLiteral("DROP TABLE Artikelstam_test"));
        db.exec(QStringLiteral("DELETE FROM ArtikelGroepstam WHERE artg_Artikelgroep = %1").arg(kept));
    }
    if (scenario == u"created group referred to") {
        const ReportEntry &entry = undone.report.entries().at(0);
        QCOMPARE(entry.reason, Reason::DeleteRefused);
        QCOMPARE(entry.group, 10);
        QVERIFY2(!entry.detail.isEmpty(), "the database's reason is not told");
    }
    if (scenario == u"list edited to name other columns")
        QCOMPARE(undone.report.count(Reason::NotImportable), 5);
    if (scenario == u"column changed since") {
        const ReportEntry &entry = undone.report.entries().at(0);
        QCOMPARE(entry.reason, Reason::ChangedSince);
        QCOMPARE(entry.field.toLower(), QStringLiteral("artg_merk"));
        QCOMPARE(entry.cell, QStringLiteral("Ander"));
    }
    // Every row as before the import; those put back with a new TmsUpdate.
    QStringList unstamped;
    // A joined row is key, group, and so on up to TmsUpdate. Section 1 is the group number, and
    // sections 0 to -2 are all but the last cell, the same form that dump() gives the groups named
    // to it. The keys stay in: groups 1 to 3 were updated in place and have to keep theirs.
    for (const QString &row : expected)
        unstamped.append(kUpdated.contains(row.section(u'|', 1, 1).toInt()) ? row.section(u'|', 0, -2) : row);
    QCOMPARE(dump(db, kUpdated), unstamped);
    // Untouched rows keep everything, their time stamps included.
    QCOMPARE(dump(db).filter(QStringLiteral("|50|")), before.filter(QStringLiteral("|50|")));

    if (scenario == u"undone twice") {
        const QStringList once = dump(db);
        // The list itself does not change when it is undone, so a second time it offers the same
        // five groups: 1 to 3 already hold their old values (3), 10 and 11 no longer exist (2).
        // The dump with stamps shows that nothing was written, not even a new TmsUpdate.
        const UndoResult again = undoFrom(db, list);
        QCOMPARE(again.counters.restored, 0);
        QCOMPARE(again.counters.deleted, 0);
        QCOMPARE(again.report.count(Reason::AlreadyUndone), 3);
        QCOMPARE(again.report.count(Reason::GroupGone), 2);
        QCOMPARE(dump(db), once);
    }
    if (scenario == u"undo of the undo") {
        const UndoResult redone = undoFrom(db, undoList);
        QCOMPARE(redone.outcome.end, RunEnd::Completed);
        // Groups 1 to 3 get the imported values back and 10 and 11 are inserted again: five
        // restored, none deleted.
        QCOMPARE(redone.counters.restored, 5);
        QCOMPARE(redone.counters.skipped, 0);
        QCOMPARE(dump(db, kUpdated, false), afterImport);
    }
}

void TestUndo::dryRunShowsWhatTheUndoDoes_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::Sqlite;
    QTest::newRow("postgresql") << Backend::Postgres;
}

// The dry run leaves the table as it is and reports what the real undo then does.
void TestUndo::dryRunShowsWhatTheUndoDoes()
{
    QFETCH(Backend, backend);
    AGI_REQUIRE_BACKEND(backend);
    TestDatabase db(backend, dir_->filePath(QStringLiteral("installatie")));
    seed(db);
    const QString source = dir_->filePath(QStringLiteral("bron.csv"));
    writeFile(source, kImportLines);
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importInto(db, source, list);
    // Gives the dry run something to skip, so that the comparison below covers a report with an
    // entry in it and not just two empty ones.
    db.exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merk = 'Ander' WHERE artg_Artikelgroep = 2"));
    const QStringList afterImport = dump(db);

    // The dry run has to come first: the real undo changes the table, and a dry run after it would
    // find everything already undone. Each has a list of its own.
    const UndoResult dry = undoFrom(db, list, CommitMode::DryRun, dir_->filePath(QStringLiteral("proef.csv")));
    QCOMPARE(dry.outcome.end, RunEnd::Completed);
    QCOMPARE(dump(db), afterImport);
    const UndoResult real = undoFrom(db, list, CommitMode::PerLine, dir_->filePath(QStringLiteral("echt.csv")));
    QCOMPARE(dry.counters.groups, real.counters.groups);
    QCOMPARE(dry.counters.restored, real.counters.restored);
    QCOMPARE(dry.counters.deleted, real.counters.deleted);
    QCOMPARE(dry.counters.skipped, real.counters.skipped);
    QCOMPARE(dry.counters.skipped, 1);
    QCOMPARE(dry.report.entries().size(), real.report.entries().size());
    QCOMPARE(dry.report.entries().at(0).field, real.report.entries().at(0).field);
    // A dry run's list is no list to undo.
    ChangeListFile dryList(dir_->filePath(QStringLiteral("proef.csv")));
    QCOMPARE(dryList.runs().at(0).kind, ChangeRunKind::DryUndo);
}

void TestUndo::faultsMidUndo_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<CommitMode>("mode");
    QTest::addColumn<QString>("fault");
    // Both ways of committing are tried with each fault, because they recover differently: an undo
    // per group can go on after a lost session, a dry run cannot.
    for (const auto &[name, mode] : {std::pair{"per group", CommitMode::PerLine}, std::pair{"dry run", CommitMode::DryRun}}) {
        QTest::addRow("postgresql, session ended by the server, %s", name) << Backend::Postgres << mode << "session";
        QTest::addRow("postgresql, server stopped, %s", name) << Backend::Postgres << mode << "server";
        QTest::addRow("sqlite, file renamed, %s", name) << Backend::Sqlite << mode << "rename";
        QTest::addRow("sqlite, file replaced, %s", name) << Backend::Sqlite << mode << "replace";
    }
}

// Whatever ends an undo half-way, every group is undone or untouched, and
// the counters say which.
void TestUndo::faultsMidUndo()
{
    QFETCH(Backend, backend);
    QFETCH(CommitMode, mode);
    QFETCH(QString, fault);
    AGI_REQUIRE_BACKEND(backend);
    // The fault strikes at 150 of 350, so there are groups undone before it and groups left after
    // it.
    constexpr int kGroups = 350;
    constexpr int kFaultAtStamp = 150; // the clock is read once per group put back
    TestDatabase db(backend, dir_->filePath(QStringLiteral("installatie")));
    QByteArray lines;
    for (int i = 1; i <= kGroups; ++i) {
        // The number is part of both the old and the new texts, so a single SQL condition can tell
        // for any row whether it holds its old or its new values.
        db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk) VALUES (%1, 'Oud %1', 'Merk %1')").arg(i));
        lines += QByteArray::number(i) + ";Nieuw " + QByteArray::number(i) + ";NMerk " + QByteArray::number(i) + ";1;ja\r\n";
    }
    const QString source = dir_->filePath(QStringLiteral("bron.csv"));
    writeFile(source, lines);
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importInto(db, source, list);
    const QString database = QDir(db.installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));
    const QString moved = dir_->filePath(QStringLiteral("verplaatst.sqlite"));
    // The test's own connection must not hold the file when it is renamed. The counts further on
    // open the file by the path where it then is.
    if (backend == Backend::Sqlite)
        db.other().close();

    bool serverStopped = false;
    int reads = 0;
    // The undo asks for the time while it is working on a group, so this function runs inside the
    // undo, at the same point in each run. It counts its calls and strikes once.
    const UndoResult result = undoFrom(db, list, mode, {}, [&] {
        if (++reads == kFaultAtStamp) {
            if (fault == u"session") {
                QSqlQuery kill(db.other());
                // Ends the other sessions on this database, the undo's among them, and leaves out
                // the one that runs the query.
                kill.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
            } else if (fault == u"server") {
                // Closes the test's connection before stopping the server, so that it is later
                // seen as not open and is opened again.
                db.other().close();
                serverStopped = TestDatabase::serverCtl(QStringLiteral("stop"));
            } else {
                // On Unix an open file stays the same file when its name changes, so the undo
                // could go on writing to it unnoticed. With the copy in its place the path even
                // leads to a database that looks right but is another file.
                QFile::rename(database, moved);
                if (fault == u"replace")
                    QFile::copy(moved, database);
            }
        }
        return QDateTime::currentDateTime();
    });
    // Restarted before the first check: a failing check returns at once, and the rows after this
    // one would then find no server.
    if (serverStopped)
        QVERIFY(TestDatabase::serverCtl(QStringLiteral("start")));
    QCOMPARE(result.committed.restored, result.counters.restored);
    QCOMPARE(result.report.failures(), qint64(result.counters.skipped));

    // A server just started may refuse connections for a while, so opening is tried again for up
    // to thirty seconds.
    if (backend == Backend::Postgres && !db.other().isOpen())
        QTRY_VERIFY_WITH_TIMEOUT(db.other().open(), 30000);
    // For SQLite the count is taken in the renamed file, the one that the undo had open. A copy at
    // the old path is looked at separately below.
    auto count = [&](const QString &where) -> int {
        if (backend == Backend::Postgres)
            return db.count(where);
        const QString opened = fault == u"session" || fault == u"server" ? database : moved;
        return sqliteScalar(opened, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam WHERE ") + where).toInt();
    };
    const int back = count(QStringLiteral("artg_Omschrijving = 'Oud ' || artg_Artikelgroep AND artg_Merk = 'Merk ' || artg_Artikelgroep"));
    const int untouched = count(QStringLiteral("artg_Omschrijving = 'Nieuw ' || artg_Artikelgroep AND artg_Merk = 'NMerk ' || artg_Artikelgroep"));
    // Both texts of a row have to be old, or both new, to be counted. A group undone by half is in
    // neither count and makes the sum less than 350.
    QCOMPARE(back + untouched, kGroups);
    // A dry run keeps nothing, so once its session is lost it cannot be continued on a new one: it
    // ends as unreachable for each of the faults, also where the undo per group goes on.
    if (mode == CommitMode::DryRun) {
        QCOMPARE(result.outcome.end, RunEnd::DatabaseUnreachable);
        QCOMPARE(back, 0);
        return;
    }
    // Only the session was lost and the server still answers, so the undo connects again and
    // finishes all 350 groups, the one that was interrupted included.
    if (fault == u"session") {
        QCOMPARE(result.outcome.end, RunEnd::Completed);
        QCOMPARE(back, kGroups);
        QCOMPARE(result.counters.restored, kGroups);
        return;
    }
    QCOMPARE(result.outcome.end, RunEnd::DatabaseUnreachable);
    QVERIFY2(!result.outcome.message.isEmpty(), "no message");
    // If the connection goes while a commit is being answered, the undo cannot know whether it
    // took effect, and says so. The table may then hold one group more than was counted, and no
    // more than one, as each commit is one group.
    if (result.outcome.message.contains(QStringLiteral("niet bekend")))
        QVERIFY(back == result.counters.restored || back == result.counters.restored + 1);
    else
        QCOMPARE(back, result.counters.restored);
    QVERIFY2(back < kGroups, "the fault did not strike");
    if (fault == u"replace") {
        // The copy put at the path is left as it was copied: nothing of the
        // undo after the swap went into it.
        QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The copy was made when the fault struck, so it can hold at most as many undone groups as
        // the original does in the end; more would mean that the undo wrote to the copy.
        QVERIFY(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam WHERE artg_Omschrijving LIKE 'Oud %'")).toInt() <= back);
    }
}

void TestUndo::sessionsEndedAtRandomMoments_data()
{
    QTest::addColumn<quint32>("seed");
    // The seed is in the row's name, so a failing round can be run again with the same waiting
    // times. The exact moment still depends on the machine.
    for (quint32 seed = 1; seed <= 10; ++seed)
        QTest::addRow("round %u", seed) << seed;
}

// The server ends the undo's session at moments nobody chose (in a lookup, a
// delete, a commit or between them), a few times over: the undo ends
// honestly, and the table, its counters and its own list agree.
void TestUndo::sessionsEndedAtRandomMoments()
{
    QFETCH(quint32, seed);
    AGI_REQUIRE_BACKEND(Backend::Postgres);
    constexpr int kGroups = 300;
    TestDatabase db(Backend::Postgres, dir_->filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importCreated(db, kGroups, dir_->path(), list);
    QCOMPARE(db.count(), kGroups);

    // Both are used by two threads: the test clears the first to stop the killer, which counts its
    // strikes in the second.
    std::atomic<bool> undoing{true};
    std::atomic<int> kills{0};
    // Only the name goes to the other thread. A QSqlDatabase may be used only in the thread that
    // made it, so the killer clones a connection of its own by name.
    const QString otherName = db.other().connectionName();
    std::thread killer([&] {
        {
            QSqlDatabase own = QSqlDatabase::cloneDatabase(otherName, QStringLiteral("killer"));
            if (!own.open())
                return;
            // Seeded by the data row, so each round has its own series of waits, between 0.5 and
            // 40 milliseconds.
            QRandomGenerator random(seed);
            QSqlQuery kill(own);
            // At most three strikes that hit something: the undo gets the chance to reconnect and
            // finish, where endless strikes could keep it from ever doing so.
            while (undoing && kills < 3) {
                std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(500, 40000)));
                // Limited to client sessions, so the server's own processes are left alone. The
                // count is of sessions ended; a query that found none does not use up one of the
                // three strikes. The test's own connection can be among them.
                if (kill.exec(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                                             "current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'"))
                    && kill.next() && kill.value(0).toInt() > 0)
                    ++kills;
            }
        }
        // Outside the inner block, because the connection and its query have to be destroyed
        // before the connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    });
    const QString undoList = dir_->filePath(QStringLiteral("terug.csv"));
    const UndoResult result = undoFrom(db, list, CommitMode::PerLine, undoList);
    undoing = false;
    // Joined before the first check, as a check that fails returns from the test, and destroying a
    // thread that is still joinable ends the program.
    killer.join();

    // The test's own connection may have been ended too.
    db.other().close();
    QTRY_VERIFY_WITH_TIMEOUT(db.other().open(), 30000);
    const int left = db.count();
    const QString message = result.outcome.message;
    QCOMPARE(result.committed.deleted, result.counters.deleted);
    // The undo's list is written ahead of each commit, so a group whose commit failed and was
    // tried again must not be in it twice, nor one that was skipped in the end.
    QCOMPARE(deletedInList(undoList), result.counters.deleted);
    QCOMPARE(result.report.failures(), qint64(result.counters.skipped));
    if (result.outcome.end == RunEnd::Completed) {
        // No group is restored here, as the import created them all; deleted and skipped together
        // therefore have to make up the 300.
        QCOMPARE(result.counters.deleted + result.counters.skipped, kGroups);
        QCOMPARE(left, kGroups - result.counters.deleted);
        return;
    }
    QCOMPARE(result.outcome.end, RunEnd::DatabaseUnreachable);
    QVERIFY2(!message.isEmpty(), "no message");
    // With the last commit unknown, one more group may be gone than was counted: after 120 counted
    // deletions, 180 or 179 groups are left.
    if (message.contains(QStringLiteral("niet bekend")))
        QVERIFY2(left == kGroups - result.counters.deleted || left == kGroups - result.counters.deleted - 1, qPrintable(message));
    else
        QCOMPARE(left, kGroups - result.counters.deleted);
}

void TestUndo::batchRefusesListsOfOtherRunsAndDatabases()
{
    TestDatabase db(Backend::Sqlite, dir_->filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const QString source = dir_->filePath(QStringLiteral("bron.csv"));
    writeFile(source, "1;Een\r\n2;Twee\r\n");
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    const QString dryList = dir_->filePath(QStringLiteral("proef.csv"));
    // The trial import goes first: it stores nothing, so the real one after it still creates both
    // groups.
    QCOMPARE(runBatch(db.installationFolder(), source, groupAndDescription() + QStringList{"--proef", "--wijzigingen", dryList}).exitCode, 0);
    QCOMPARE(runBatch(db.installationFolder(), source, groupAndDescription() + QStringList{"--wijzigingen", list}).exitCode, 0);
    QCOMPARE(db.count(), 2);
    auto undo = [&](const QStringList &more) {
        QProcess process;
        process.start(QStringLiteral(AGI_BATCH_PATH), QStringList{"--installatiemap", db.installationFolder()} + more);
        return finishBatch(process);
    };

    const BatchResult dry = undo({"--terugdraaien", dryList});
    QCOMPARE(dry.exitCode, 2);
    QVERIFY2(dry.err.contains(QStringLiteral("van een proef")), qPrintable(dry.err));

    // The same list, said to be of another database.
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // The end of the row that describes the run. The line end is part of it, so the replacement
    // cannot strike in the middle of a longer name.
    const QByteArray ours = ";" + db.settings().Servernaam.toUtf8() + ";" + db.settings().Databasenaam.toUtf8() + "\r\n";
    QVERIFY(text.contains(ours));
    const QString otherList = dir_->filePath(QStringLiteral("elders.csv"));
    writeFile(otherList, text.replace(ours, ";ANDERE;elders\r\n"));
    // Only the server and database named in the list were altered, and no --gewijzigde-lijst is
    // given here or further on: the list is refused for its database, not for having been changed,
    // and is accepted once --andere-database is given.
    const BatchResult other = undo({"--terugdraaien", otherList});
    QCOMPARE(other.exitCode, 2);
    QVERIFY2(other.err.contains(QStringLiteral("andere database (ANDERE\\elders)")), qPrintable(other.err));
    QCOMPARE(db.count(), 2);

    const BatchResult preview = undo({"--terugdraaien", list, "--proef"});
    QCOMPARE(preview.exitCode, 0);
    // The whole output is compared, so the preview has to give the same counts as the real undo
    // below while the last line says that nothing was done.
    QCOMPARE(preview.out, QStringLiteral("Voortgang: 2\nTeruggezet: 0\nVerwijderd: 2\nOvergeslagen: 0\n"
                                         "Proef gereed: er is niets teruggedraaid.\n"));
    QCOMPARE(db.count(), 2);

    const BatchResult overridden = undo({"--terugdraaien", otherList, "--andere-database"});
    QCOMPARE(overridden.exitCode, 0);
    QCOMPARE(overridden.out, QStringLiteral("Voortgang: 2\nTeruggezet: 0\nVerwijderd: 2\nOvergeslagen: 0\nGereed!\n"));
    QCOMPARE(db.count(), 0);

    const BatchResult twice = undo({"--terugdraaien", list, "--streng"});
    // Both groups are already gone, so both are skipped. That is no error as such, but --streng
    // turns it into exit code 1.
    QCOMPARE(twice.exitCode, 1);
    QCOMPARE(twice.counter(QStringLiteral("Overgeslagen")), 2);
    QVERIFY2(twice.err.contains(QStringLiteral("niet meer in de tabel")), qPrintable(twice.err));
}

void TestUndo::killedBatchUndo_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("groups");
    // Enough that the kill strikes mid-undo in a release build.
    QTest::newRow("sqlite") << Backend::Sqlite << 6000;
    QTest::newRow("postgresql") << Backend::Postgres << 2000;
}

// kill -9 mid-undo: each group is undone or untouched, no change list stands
// cut short, and the undo run again finishes the work.
void TestUndo::killedBatchUndo()
{
    QFETCH(Backend, backend);
    QFETCH(int, groups);
    AGI_REQUIRE_BACKEND(backend);
    TestDatabase db(backend, dir_->filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importCreated(db, groups, dir_->path(), list);
    QCOMPARE(db.count(), groups);

    const QString undoList = dir_->filePath(QStringLiteral("terug.csv"));
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH),
                  QStringList{"--installatiemap", db.installationFolder(), "--terugdraaien", list, "--wijzigingen", undoList});
    QVERIFY(process.waitForStarted());
    // Waits until at least 300 deletions are committed, as seen from the test's own connection, so
    // the kill falls well within the work.
    QTRY_VERIFY_WITH_TIMEOUT(db.count() <= groups - 300, 60000);
    // If the undo had already ended, the kill would prove nothing; the number of groups then has
    // to go up.
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(30000));
    // The server notices only after a while that its client is gone. Until that session has ended,
    // a commit already sent could still change the count below. SQLite has no server, so there the
    // file itself is checked for damage.
    if (backend == Backend::Postgres)
        QTRY_VERIFY_WITH_TIMEOUT(db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'SA' "
                                                          "AND pid <> pg_backend_pid()")).toInt() == 0, 20000);
    else
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const int left = db.count();
    QVERIFY2(left > 0 && left < groups, qPrintable(QString::number(left)));
    // Each row left is whole, as the import made it.
    QCOMPARE(db.count(QStringLiteral("artg_Omschrijving = 'Groep ' || artg_Artikelgroep")), left);
    // A list gets its final name only when it is complete, so after a kill it may exist only with
    // the ending .onvolledig.
    QVERIFY2(!QFile::exists(undoList), "a change list cut short stands under its name");
    // The killed undo's own list holds what it committed: undone in turn,
    // it brings back every group it deleted.
    const QString ownList = undoList + QStringLiteral(".onvolledig");
    QVERIFY2(QFile::exists(ownList), "the killed undo left no list of its own");
    const BatchResult back = runBatchWith(db.installationFolder(), {QStringLiteral("--terugdraaien"), ownList});
    QVERIFY2(back.exitCode == 0, qPrintable(back.out + back.err));
    // Its last change may be of a group whose deletion was never committed. That group is still in
    // the table and is not restored, so the number brought back is exactly the number that was
    // gone.
    QCOMPARE(back.counter(QStringLiteral("Teruggezet")), groups - left);
    QCOMPARE(db.count(), groups);

    // The table is full again, so the original list is undone from the start and has to delete all
    // the groups without skipping any, although those brought back were inserted anew.
    QProcess again;
    again.start(QStringLiteral(AGI_BATCH_PATH), QStringList{"--installatiemap", db.installationFolder(), "--terugdraaien", list});
    const BatchResult finished = finishBatch(again);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.counter(QStringLiteral("Verwijderd")), groups);
    QCOMPARE(finished.counter(QStringLiteral("Overgeslagen")), 0);
    QCOMPARE(db.count(), 0);
}

// A server that stops answering mid-undo ends it after the wait time: what
// it printed is what the database keeps, and its own list names just that.
void TestUndo::frozenServerEndsTheUndo()
{
    AGI_REQUIRE_BACKEND(Backend::Postgres);
    constexpr int kGroups = 4000;
    TestDatabase db(Backend::Postgres, dir_->filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    {
        // Appended to the settings file that writeConnectionFile() made, and in place before the
        // import, so both programs run with the short wait time and the test need not sit out a
        // longer one.
        QFile ini(QDir(db.installationFolder()).filePath(QString::fromLatin1(kSettingsFileName)));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("wachttijd = 1\n");
    }
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importCreated(db, kGroups, dir_->path(), list);
    const QString undoList = dir_->filePath(QStringLiteral("terug.csv"));
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH),
                  QStringList{"--installatiemap", db.installationFolder(), "--terugdraaien", list, "--wijzigingen", undoList});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(db.count() <= kGroups - 200, 60000);
    // Collected while the server still answers, just before it is frozen. An empty list would
    // freeze nothing, and the undo would simply finish.
    const QStringList pids = postgresProcesses();
    QVERIFY(!pids.isEmpty());
    // Stopped processes keep their connections open, so the undo gets no error, only silence; a
    // stopped server would be noticed at once.
    signalAll(pids, SIGSTOP);
    const bool ended = process.waitForFinished(30000);
    // Woken before anything is checked, so a failing check cannot leave a frozen server for the
    // tests after it.
    signalAll(pids, SIGCONT);
    QVERIFY2(ended, "the undo waited for the frozen server");
    const BatchResult result{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                             QString::fromUtf8(process.readAllStandardError())};
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(result.err.contains(QStringLiteral("antwoordt niet binnen")), qPrintable(result.err));
    QVERIFY2(!result.out.contains(QStringLiteral("Gereed!")), qPrintable(result.out));
    // Once awake, the server may still carry out what it had received. The counts below are taken
    // after the undo's session has gone, when nothing more can change.
    QTRY_VERIFY_WITH_TIMEOUT(db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'SA' "
                                                      "AND pid <> pg_backend_pid()")).toInt() == 0, 20000);
    const int deleted = result.counter(QStringLiteral("Verwijderd"));
    QVERIFY2(deleted >= 200, qPrintable(result.out + result.err));
    // A commit that was sent but not answered may have taken effect after the server woke, so the
    // table can then have lost more than was counted, but never less.
    if (result.err.contains(QStringLiteral("niet bekend")))
        QVERIFY(kGroups - db.count() >= deleted);
    else
        QCOMPARE(kGroups - db.count(), deleted);
    // The undo's own list names those groups and at most the one whose
    // changes were written ahead of a commit that the forced end cut off
    // (a change never made, which an undo of this list finds not made), as
    // the import's list does.
    const int listed = deletedInList(undoList);
    // With 250 deletions counted, the list may name 250 or 251 groups.
    QVERIFY2(listed == deleted || listed == deleted + 1, qPrintable(QStringLiteral("%1 listed, %2 counted").arg(listed).arg(deleted)));
}

void TestUndo::fullDiskEndsTheUndo_data()
{
    QTest::addColumn<bool>("databaseFull");
    QTest::newRow("the database's disk") << true;
    QTest::newRow("the disk of the undo's own list") << false;
}

// A full disk ends the undo, never as "Gereed!": the database keeps what the
// counters say, and no list cut short stands under its name.
void TestUndo::fullDiskEndsTheUndo()
{
    QFETCH(bool, databaseFull);
    // Where the test can be left out it is skipped with the reason, but in CI it fails instead, so
    // that a change there cannot make the test disappear unnoticed.
    if (::geteuid() != 0) {
        if (underCi())
            QFAIL("CI runs as root, which a small tmpfs needs");
        QSKIP("mounting a small tmpfs needs root");
    }
    constexpr int kGroups = 1000;
    const QString small = dir_->filePath(QStringLiteral("klein"));
    QDir().mkpath(small);
    // Two megabytes hold the database with its thousand groups; 64 kilobytes are too little for
    // the undo's list of the same groups.
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, databaseFull ? "size=2m" : "size=64k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    // Unmounts on each way out, also after a failing check, and before cleanup() removes the
    // folder. It is declared before the database so that it is destroyed after it; MNT_DETACH
    // takes the mount away even if a file in it is still open.
    struct Unmount {
        QString folder;
        ~Unmount() { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }
    } unmount{small};
    // Only one of the two is on the small disk, so it is clear which write fails. The import's own
    // list is on the ordinary disk in both cases.
    const QString folder = databaseFull ? QDir(small).filePath(QStringLiteral("installatie")) : dir_->filePath(QStringLiteral("installatie"));
    std::optional<TestDatabase> db;
    db.emplace(Backend::Sqlite, folder);
    db->writeConnectionFile();
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    importCreated(*db, kGroups, dir_->path(), list);
    if (databaseFull) {
        // What is left of the disk is filled: the undo's first write needs room.
        db->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // Stays in place while the undo runs. The checkpoint before it emptied the write-ahead
        // log, so there is no room left in that file that SQLite could use again.
        QFile filler(QDir(small).filePath(QStringLiteral("vol")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes until the disk takes no more. QFile buffers, so without the flush the failure
        // would come later than the write that caused it.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QString undoList = databaseFull ? dir_->filePath(QStringLiteral("terug.csv")) : QDir(small).filePath(QStringLiteral("terug.csv"));
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH),
                  QStringList{"--installatiemap", db->installationFolder(), "--terugdraaien", list, "--wijzigingen", undoList});
    const BatchResult result = finishBatch(process);
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(!result.out.contains(QStringLiteral("Gereed!")), qPrintable(result.out));
    // A database that cannot be written on cannot be opened either (its WAL has no room).
    QVERIFY2(databaseFull ? result.err.contains(QStringLiteral("De database kan niet meer schrijven"))
                                || result.err.contains(QStringLiteral("De database is niet bereikbaar"))
                          : result.err.contains(QStringLiteral("De wijzigingenlijst kan niet worden geschreven")),
             qPrintable(result.err));
    QVERIFY(result.counter(QStringLiteral("Voortgang")) < kGroups);
    // The failure of the list is told exactly once, although each group after it would run into
    // the same full disk. With the database full, the list is not to blame and is not mentioned.
    QCOMPARE(result.err.count(QStringLiteral("kan niet worden geschreven")), databaseFull ? 0 : 1);
    // Makes room before the checks, as SQLite may need to write when it opens or recovers the
    // database. In the other case the file does not exist and nothing happens.
    QFile::remove(QDir(small).filePath(QStringLiteral("vol")));
    QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(kGroups - db->count(), result.counter(QStringLiteral("Verwijderd")));
    QCOMPARE(db->count(QStringLiteral("artg_Omschrijving = 'Groep ' || artg_Artikelgroep")), db->count());
    if (databaseFull)
        QCOMPARE(deletedInList(undoList), result.counter(QStringLiteral("Verwijderd")));
    else
        QVERIFY2(!QFile::exists(undoList), "a list cut short stands under its name");
    // Closes the database before the disk under it is unmounted.
    db.reset();
}

// Runs with a QCoreApplication, so no display is needed. The include after it brings in the
// meta-object code, which is needed here because the class with Q_OBJECT is defined in this source
// and not in a header.
QTEST_GUILESS_MAIN(TestUndo)
#include "test_undo.moc"
