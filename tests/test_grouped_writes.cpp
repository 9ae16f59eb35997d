// Grouped commits write a group of lines together (one lookup of all its
// numbers, its writes held until the commit); whatever the database refuses
// of such a group makes it be done again line by line. Either way a run
// must end exactly as one commit per line ends on the same file: the same
// rows, counters, report entries and change list.
#include "import/change_list.h"
#include "import/import_run.h"
#include "import/run_report.h"
#include "store/store.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace agi;

namespace {

using Backend = TestDatabase::Backend;

// What a run leaves behind, each part as comparable text.
struct RunResult {
    QString counters;
    QStringList rows;
    QStringList report;
    QStringList changes;
    int end = 0;
};

// A case: the rows and database objects before the run, the file's lines,
// and what another program does when the run asks the time for the n-th
// time (0: nothing).
struct GroupCase {
    QStringList setUp;
    QStringList lines;
    int otherAt = 0;
    QString otherSql;
};

// Sorts by group number and then by key, but leaves the key itself out of the text. Two runs may
// hand out different keys for the same rows, while rows that share a number, such as the two
// numbered 12, still come in a fixed order.
QStringList rowsOf(TestDatabase &db)
{
    QStringList rows;
    for (const QVariantList &row : db.rows(QStringLiteral(
             "SELECT artg_Artikelgroep, artg_Omschrijving, artg_Merk, TmsCreate, TmsUpdate FROM ArtikelGroepstam "
             "ORDER BY artg_Artikelgroep, artg_Id"))) {
        QStringList cells;
        // A NULL is spelled out, so a column left NULL in one mode and filled with an empty text
        // in the other shows up as a difference.
        for (const QVariant &value : row)
            cells.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// Builds the starting rows, the case's own set-up and the source file anew, imports once in the
// given mode, and turns what is left into text. Both modes get the same input and the same clock,
// so a difference between two results comes from the commit mode.
RunResult runOnce(Backend backend, CommitMode mode, const GroupCase &groupCase)
{
    // Declared before the database, so it is destroyed after it: the directory still exists while
    // the database object is being torn down.
    QTemporaryDir dir;
    TestDatabase db(backend, dir.path());
    // Numbers 7 and 8 stand once, so a line with such a number updates its row. Number 12 stands
    // twice, so a line numbered 12 cannot tell which row it means and is counted as refused.
    db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk) VALUES "
                           "(7, 'Zeven', 'A'), (8, 'Acht', 'B'), (12, 'Twaalf', 'C'), (12, 'Twaalf bis', 'C')"));
    for (const QString &sql : groupCase.setUp)
        db.exec(sql);
    const QString path = dir.filePath(QStringLiteral("bron.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the source file");
    // The lines are joined with CR LF and the last one gets its own, so the file ends in a
    // complete line. It is closed before the import opens it by its path.
    file.write(groupCase.lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    file.close();

    Store store(db.installation(), db.settings());
    FakeFrontEnd frontEnd;
    frontEnd.map(1, QStringLiteral("1"));
    frontEnd.map(2, QStringLiteral("2"));
    // Catalogue entry 4 reads the third column; entry 3, the supplier codes, stays unmapped. That
    // is why the lines of the cases have the form number;description;brand.
    frontEnd.map(4, QStringLiteral("3"));
    // With this option on, an update writes the line's description. Off, a second line with the
    // same number would leave the description alone and the cases would show far less.
    frontEnd.checks[Option::OmschrijvingOverschrijven] = 1;
    frontEnd.path = path;
    RunCounters counters;
    ReportCollector report;
    ChangeCollector changes;
    ImportContext context{frontEnd, store, db.settings(), counters};
    context.report = &report;
    context.changes = &changes;
    context.commitMode = mode;
    int asked = 0;
    // One fixed moment for both runs: the rows are compared with their TmsCreate and TmsUpdate,
    // which a real clock would make different each time.
    const QDateTime moment(QDate(2026, 5, 4), QTime(10, 11, 12, 345));
    // Counts the readings of the clock and runs the other program's SQL at reading number otherAt,
    // before the run gets its answer. The count is raised before it is compared, so the first
    // reading is 1 and an otherAt of 0 is not reached.
    context.clock = [&] {
        if (++asked == groupCase.otherAt)
            db.exec(groupCase.otherSql);
        return moment;
    };
    const RunOutcome outcome = ImporteerBestand(context);

    RunResult result;
    result.end = int(outcome.end);
    result.counters = QStringLiteral("gelezen %1, aangemaakt %2, bijgewerkt %3, afgekeurd %4")
                          .arg(counters.linesRead)
                          .arg(counters.created)
                          .arg(counters.updated)
                          .arg(counters.skipped);
    // The key a refused new row would have had is told by PostgreSQL; a
    // group tried together before it was done line by line used up keys.
    static const QRegularExpression refusedKey(QStringLiteral("Failing row contains \\(\\d+,"));
    // The detail may quote the refused row with its key, which differs between the modes; the key
    // is replaced by a fixed word, so that the rest of the message can still be compared.
    for (const ReportEntry &entry : report.entries())
        result.report.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                                 .arg(entry.line)
                                 .arg(entry.field, entry.cell, reasonCode(entry.reason),
                                      QString(entry.detail).replace(refusedKey, QStringLiteral("Failing row contains (<sleutel>,")))
                                 .arg(entry.group));
    for (const ChangeEntry &change : changes.changes())
        result.changes.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                                  .arg(change.line)
                                  .arg(change.group)
                                  .arg(actionText(change.action), change.column, change.oldValue, change.newValue));
    result.rows = rowsOf(db);
    return result;
}

// Both ends are included. The number fills the first and last cell and the place in the
// description, so numbered(4, 4) gives "4;Groep 4;M4".
QStringList numbered(int from, int to, const QString &description = QStringLiteral("Groep %1"))
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines.append(QStringLiteral("%1;%2;M%1").arg(i).arg(description.arg(i)));
    return lines;
}

} // namespace

// Needed for GroupCase to be a column of test data, and placed outside the unnamed namespace
// because the macro has to stand at global scope.
Q_DECLARE_METATYPE(GroupCase)

class TestGroupedWrites : public QObject {
    Q_OBJECT

private slots:
    void sameAsLineByLine_data();
    void sameAsLineByLine();
};

// Fills the table of cases. The shared ones are added for both databases, with the trigger or
// constraint written in the dialect of each; the two at the end need PostgreSQL. The expected
// counters were worked out for commits per line, and the grouped run is then held against that
// run.
void TestGroupedWrites::sameAsLineByLine_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<GroupCase>("groupCase");
    QTest::addColumn<QString>("expected"); // the counters

    // A description the database refuses, on insert and on update.
    const QStringList refuseSqlite{
        QStringLiteral("CREATE TRIGGER weiger_nieuw BEFORE INSERT ON ArtikelGroepstam WHEN NEW.artg_Omschrijving = 'Geweigerd' "
                       "BEGIN SELECT RAISE(ABORT, 'omschrijving geweigerd'); END"),
        QStringLiteral("CREATE TRIGGER weiger_wijziging BEFORE UPDATE ON ArtikelGroepstam WHEN NEW.artg_Omschrijving = 'Geweigerd' "
                       "BEGIN SELECT RAISE(ABORT, 'omschrijving geweigerd'); END")};
    // One constraint covers inserts and updates alike, where SQLite gets a trigger for each.
    const QStringList refusePostgres{
        QStringLiteral("ALTER TABLE ArtikelGroepstam ADD CONSTRAINT weiger CHECK (artg_Omschrijving <> 'Geweigerd')")};
    // Another program changes group 8 when group 900 is made: what the
    // group read of 8 at its start no longer holds when its update is written.
    const QStringList otherSqlite{QStringLiteral(
        "CREATE TRIGGER ander AFTER INSERT ON ArtikelGroepstam WHEN NEW.artg_Artikelgroep = 900 "
        "BEGIN UPDATE ArtikelGroepstam SET artg_Omschrijving = 'Door een ander' WHERE artg_Artikelgroep = 8; END")};
    const QStringList otherPostgres{
        QStringLiteral("CREATE OR REPLACE FUNCTION ander() RETURNS trigger AS $$ BEGIN UPDATE ArtikelGroepstam SET "
                       "artg_Omschrijving = 'Door een ander' WHERE artg_Artikelgroep = 8; RETURN NEW; END $$ LANGUAGE plpgsql"),
        QStringLiteral("CREATE TRIGGER ander AFTER INSERT ON ArtikelGroepstam FOR EACH ROW WHEN (NEW.artg_Artikelgroep = 900) "
                       "EXECUTE FUNCTION ander()")};
    // The server chooses the run's statement as a deadlock's victim, once.
    const QStringList deadlockOnce{
        QStringLiteral("DROP SEQUENCE IF EXISTS eenmaal"), QStringLiteral("CREATE SEQUENCE eenmaal"),
        QStringLiteral("CREATE OR REPLACE FUNCTION impasse() RETURNS trigger AS $$ BEGIN IF NEW.artg_Artikelgroep = 4 AND "
                       "nextval('eenmaal') = 1 THEN RAISE EXCEPTION 'deadlock detected' USING ERRCODE = '40P01'; END IF; "
                       "RETURN NEW; END $$ LANGUAGE plpgsql"),
        QStringLiteral("CREATE TRIGGER impasse BEFORE INSERT ON ArtikelGroepstam FOR EACH ROW EXECUTE FUNCTION impasse()")};

    // In this list 5 and 9 are new (2 created), the later two lines of 5 and both lines of 7 are
    // updates (4), and 12 stands twice in the table (1 refused). The second line of 5 must find
    // the row the first one made, though in a group that write may still be held.
    QStringList repeated{QStringLiteral("5;Vijf;M"), QStringLiteral("7;Zeven nieuw;A"), QStringLiteral("5;Vijf opnieuw;N"),
                         QStringLiteral("7;Zeven derde;A"), QStringLiteral("12;Twaalf;C"), QStringLiteral("5;Vijf derde;N"),
                         QStringLiteral("9;Negen;M")};
    QStringList refused = numbered(1, 6);
    // Index 2 is the line numbered 3, a new row that is refused. The line of 7 below is a refused
    // update, and the line of 8 after it must still succeed: 5 created, 1 updated, 2 refused.
    refused[2] = QStringLiteral("3;Geweigerd;M");
    refused.append(QStringLiteral("7;Geweigerd;A"));
    refused.append(QStringLiteral("8;Acht nieuw;B"));
    // Inserting 900 changes row 8 before the line of 8 is written, so what a group looked up at
    // its start is out of date by then.
    QStringList changedMeanwhile{QStringLiteral("900;Negenhonderd;M"), QStringLiteral("8;Acht nieuw;B"),
                                 QStringLiteral("7;Zeven nieuw;A")};
    // The reverse order: row 8 is updated first and then overwritten through the insert of 900.
    // The row must end as 'Door een ander' in both modes, which holds only if the writes keep the
    // order of the lines.
    QStringList changedBefore{QStringLiteral("8;Acht nieuw;B"), QStringLiteral("900;Negenhonderd;M")};
    // Three groups and a half, one line refused in the second.
    QStringList long_ = numbered(1, 350);
    long_[149] = QStringLiteral("150;Geweigerd;M");
    long_.append(numbered(100, 120, QStringLiteral("Weer %1")));

    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        const bool pg = backend == Backend::Postgres;
        const char *name = pg ? "postgres" : "sqlite";
        const QStringList refuse = pg ? refusePostgres : refuseSqlite;
        QTest::addRow("%s, a number twice and three times in one group", name)
            << int(backend) << GroupCase{{}, repeated, 0, {}} << "gelezen 7, aangemaakt 2, bijgewerkt 4, afgekeurd 1";
        QTest::addRow("%s, a new number twice in one group", name)
            << int(backend) << GroupCase{{}, QStringList{QStringLiteral("5;Vijf;M"), QStringLiteral("6;Zes;M"), QStringLiteral("5;Vijf opnieuw;N")}, 0, {}}
            << "gelezen 3, aangemaakt 2, bijgewerkt 1, afgekeurd 0";
        // The text "x" reads as group number 0. Normally such a line is refused, but here one row
        // is numbered 0, so the line updates it and nothing is refused.
        QTest::addRow("%s, a line without a number, and a row numbered 0", name)
            << int(backend)
            << GroupCase{{QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk) "
                                         "VALUES (0, 'Nul', 'Z')")},
                         QStringList{QStringLiteral("1;Een;M"), QStringLiteral("x;Geen nummer;N"), QStringLiteral("2;Twee;M")}, 0, {}}
            << "gelezen 3, aangemaakt 2, bijgewerkt 1, afgekeurd 0";
        QTest::addRow("%s, one new and one changed row refused", name)
            << int(backend) << GroupCase{refuse, refused, 0, {}} << "gelezen 8, aangemaakt 5, bijgewerkt 1, afgekeurd 2";
        QTest::addRow("%s, a row changed by another program after the group read it", name)
            << int(backend) << GroupCase{pg ? otherPostgres : otherSqlite, changedMeanwhile, 0, {}}
            << "gelezen 3, aangemaakt 1, bijgewerkt 2, afgekeurd 0";
        QTest::addRow("%s, a row changed by another program after its line", name)
            << int(backend) << GroupCase{pg ? otherPostgres : otherSqlite, changedBefore, 0, {}}
            << "gelezen 2, aangemaakt 1, bijgewerkt 1, afgekeurd 0";
        // Of the 350 numbers, 7 and 8 exist, 12 is ambiguous and 150 is refused, which leaves 346
        // created. Updated are 7, 8 and the 21 repeated numbers, 23 in all; refused are 12 and
        // 150.
        QTest::addRow("%s, several groups, a line refused in the second", name)
            << int(backend) << GroupCase{refuse, long_, 0, {}} << "gelezen 371, aangemaakt 346, bijgewerkt 23, afgekeurd 2";
    }
    // Another session changes a row the group has read and will update;
    // on PostgreSQL the group's write then meets a serialization failure.
    QTest::newRow("postgres, a row changed by another session during the group")
        << int(Backend::Postgres)
        << GroupCase{{}, QStringList{QStringLiteral("1;Een;M"), QStringLiteral("8;Acht nieuw;B"), QStringLiteral("2;Twee;M")}, 1,
                     QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merk = 'Z' WHERE artg_Artikelgroep = 8")}
        << "gelezen 3, aangemaakt 2, bijgewerkt 1, afgekeurd 0";
    // The trigger raises the deadlock error on the first insert of 4. A sequence does not go back
    // when a transaction is rolled back, so the next attempt draws 2 and passes. All 6 rows are
    // expected, so the run has to try again. Dropping and creating the sequence restarts the count
    // for the second run.
    QTest::newRow("postgres, a deadlock")
        << int(Backend::Postgres) << GroupCase{deadlockOnce, numbered(1, 6), 0, {}} << "gelezen 6, aangemaakt 6, bijgewerkt 0, afgekeurd 0";
}

void TestGroupedWrites::sameAsLineByLine()
{
    QFETCH(int, backend);
    QFETCH(GroupCase, groupCase);
    QFETCH(QString, expected);
    AGI_REQUIRE_BACKEND(Backend(backend));
    // The run per line is the reference. It is first checked against the expected end and
    // counters, because two runs that fail in the same way would otherwise agree with each other
    // and pass.
    const RunResult perLine = runOnce(Backend(backend), CommitMode::PerLine, groupCase);
    const RunResult grouped = runOnce(Backend(backend), CommitMode::Grouped, groupCase);
    QCOMPARE(perLine.end, int(RunEnd::Completed));
    QCOMPARE(perLine.counters, expected);
    QCOMPARE(grouped.end, perLine.end);
    QCOMPARE(grouped.counters, perLine.counters);
    // Equal counters do not prove equal data: a wrong description or time stamp would show here, a
    // wrong line number or cell in the report below, and a wrong old value in the change list.
    QCOMPARE(grouped.rows, perLine.rows);
    QCOMPARE(grouped.report, perLine.report);
    QCOMPARE(grouped.changes, perLine.changes);
}

QTEST_GUILESS_MAIN(TestGroupedWrites)
#include "test_grouped_writes.moc"
