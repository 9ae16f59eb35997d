// What differs on Windows, run under Wine by scripts/check-windows: a
// database and a workbook in a folder whose name the ANSI code page may
// lack, and the installation found in the program's folder or in
// %APPDATA%\artikelgroep-import.
#include "platform/file_identity.h"
#include "platform/library_path.h"
#include "settings/installation.h"
#include "source/code_page.h"
#include "source/line_reader.h"
#include "store/store.h"
#include "values/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace agi;

class TestWindows : public QObject {
    Q_OBJECT

private slots:
    void databaseInAFolderBeyondTheCodePage();
    void installationInTheProgramFolderOrAppData();
    void codePagesQtDoesNotKnowHere_data();
    void codePagesQtDoesNotKnowHere();
};

// SQLite takes the path in UTF-8, and the file's identity is read with the
// wide API: a folder named Renée (and Łódź, which no Western code page holds)
// is opened, written and watched like any other.
void TestWindows::databaseInAFolderBeyondTheCodePage()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8("Ren\u00e9e \u0141\u00f3d\u017a"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("artikelgroep.sqlite"));
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(libraryPath(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE t (x int)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    QVERIFY2(QFile::exists(file), "SQLite made its file elsewhere");
    QVERIFY(fileIdentity(libraryPath(file).constData()).has_value());
    QVERIFY(fileStamp(libraryPath(file).constData()).has_value());
}

void TestWindows::installationInTheProgramFolderOrAppData()
{
    QTemporaryDir program, appData;
    const QString own = QDir(appData.path()).filePath(QStringLiteral("artikelgroep-import"));
    QVERIFY(QDir().mkpath(own));
    qputenv("APPDATA", QDir::toNativeSeparators(appData.path()).toUtf8());
    // Nothing beside the program: the user's folder under %APPDATA%.
    QCOMPARE(QDir(defaultInstallationFolder(program.path())).canonicalPath(), QDir(own).canonicalPath());
    // iodb.sys beside the program: the program's folder, as it always was.
    QFile iodb(QDir(program.path()).filePath(QStringLiteral("iodb.sys")));
    QVERIFY(iodb.open(QIODevice::WriteOnly));
    iodb.close();
    QCOMPARE(defaultInstallationFolder(program.path()), program.path());
    // The ODBC template for Windows names Microsoft's driver.
    QVERIFY(defaultOdbcTemplate().contains(QStringLiteral("ODBC Driver 18 for SQL Server")));
}

void TestWindows::codePagesQtDoesNotKnowHere_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("windows-1252, the default") << QByteArray("windows-1252") << QByteArray("Caf\xe9 \x80") << QString::fromUtf8("Caf\u00e9 \u20ac");
    QTest::newRow("cp850, as DOS wrote it") << QByteArray("cp850") << QByteArray("Caf\x82") << QString::fromUtf8("Caf\u00e9");
    QTest::newRow("iso-8859-15") << QByteArray("ISO-8859-15") << QByteArray("\xa4") << QString::fromUtf8("\u20ac");
    QTest::newRow("UTF-8, Qt's own") << QByteArray("UTF-8") << QByteArray("Caf\xc3\xa9") << QString::fromUtf8("Caf\u00e9");
}

// Qt for Windows is built without ICU: the code pages Windows has are read
// through the system, a line at a time, as Qt reads them on Linux.
void TestWindows::codePagesQtDoesNotKnowHere()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QVERIFY(codePageKnown(name));
    CodePageDecoder decoder(name);
    QCOMPARE(decoder.decode(bytes), text);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("bron.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1;" + bytes + "\r\n");
    file.close();
    LineReader reader(name);
    reader.open(file.fileName());
    QCOMPARE(reader.readLine(), QStringLiteral("1;") + text);
    QVERIFY(!codePageKnown("geen-tekenset"));
}

QTEST_GUILESS_MAIN(TestWindows)
#include "test_windows.moc"
