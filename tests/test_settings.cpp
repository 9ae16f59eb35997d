/*
 * Checks how the tool finds its installation folder, reads its settings files and turns the result
 * into connection strings and messages. Most tests write small files into a temporary folder, call
 * one reader and compare the fields or the exact error text. init() must run first, because it
 * creates that folder and sets the environment variable behind the fallback password.
 * BepaalInstellingen() ties the parts together: it tries iodb.sys, then the product's settings
 * files, then the fallbacks, and builds the connection string from what it ends up with.
 */
#include "settings/connection_settings.h"
#include "settings/ini_file.h"
#include "settings/installation.h"
#include "store/odbc_database.h"
#include "source/line_reader.h"
#include "values/error.h"
#include "support/connection_string_reader.h"
#include "values/text.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace agi;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
}

// Puts each key and its value on lines of their own, because the reader takes a value from the
// line after its key. A null argument leaves that key out; an empty one that is not null would
// still write the key with an empty value.
QByteArray xmlWithKeys(const QByteArray &server, const QByteArray &database, const QByteArray &password,
                       const QByteArray &indent = "    ")
{
    QByteArray xml = "<?xml version=\"1.0\"?>\r\n<settings>\r\n";
    if (!password.isNull())
        xml += "  <setting name=\"DBPassword\">\r\n" + indent + "<value>" + password + "</value>\r\n  </setting>\r\n";
    if (!database.isNull())
        xml += "  <setting name=\"DBDatabasename\">\r\n" + indent + "<value>" + database + "</value>\r\n  </setting>\r\n";
    if (!server.isNull())
        xml += "  <setting name=\"DBServername\">\r\n" + indent + "<value>" + server + "</value>\r\n  </setting>\r\n";
    return xml + "</settings>\r\n";
}


} // namespace

// Qt Test runs the private slots as tests, except init(), which it calls before each test and
// again before each data row. A slot ending in _data fills the table for the slot of the same name
// without that ending.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void settingsSources_data();
    void settingsSources();
    void iodbCountsEveryLine_data();
    void iodbCountsEveryLine();
    void keyLineAsLastLineSetsNothing();
    void valueLineIsTestedByLaterSteps();
    void folderNamedLikeTheFileDoesNotCount();
    void connectieStringExactText();
    void connectieStringQuotesDangerousValues_data();
    void connectieStringQuotesDangerousValues();
    void odbcTemplateBracesDangerousValues_data();
    void odbcTemplateBracesDangerousValues();
    void installationDefaults();
    void installationFromSettingsFile();
    void unknownStoreKindIsRefused();
    void unreadableSettingsFileIsAnError_data();
    void unreadableSettingsFileIsAnError();
    void relativeProductFolderLiesInTheInstallation_data();
    void relativeProductFolderLiesInTheInstallation();
    void badValuesInTheSettingsFile_data();
    void badValuesInTheSettingsFile();
    void messagesNeverQuoteThePassword_data();
    void messagesNeverQuoteThePassword();
    void controlCharactersAreVisible();
    void installationFolderLookup_data();
    void installationFolderLookup();

private:
    Installation installation() const;
    // Replacing the pointer in init() deletes the previous folder with its files, so no row sees
    // what an earlier one wrote.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestSettings::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    // The variable holds for the whole process. readInstallation() passes its value on as
    // ReserveWachtwoord, which is where "reserve-geheim" in the expected results comes from.
    qputenv(kReservePasswordVariable, "reserve-geheim");
}

// Reads the installation in "tool" and then points the product folder into the temporary folder,
// because the default is a fixed Windows path outside the test's control.
Installation TestSettings::installation() const
{
    Installation inst = readInstallation(dir_->filePath(QStringLiteral("tool")));
    inst.varnixFolder = dir_->filePath(QStringLiteral("varnix"));
    return inst;
}

void TestSettings::settingsSources_data()
{
    QTest::addColumn<QByteArray>("iodb");   // null: no connection file
    QTest::addColumn<QByteArray>("xml");    // null: no XML settings file
    QTest::addColumn<QByteArray>("config"); // null: no configuration file
    QTest::addColumn<QStringList>("expected"); // server, database, password

    const QByteArray none;
    const QByteArray xml3 = xmlWithKeys("SRV\\X", "DBX", "pwx");
    QTest::newRow("iodb of five lines, settings files ignored")
        << QByteArray(" srv1 \r\ndb1\r\nx\r\ny\r\n pw1 \r\n") << xml3 << none << QStringList{"srv1", "db1", "pw1"};
    // The fifth line is there but empty, so the password is empty and the fallback password is not
    // used.
    QTest::newRow("four lines and an empty fifth")
        << QByteArray("srv1\r\ndb1\r\nx\r\ny\r\n\r\n") << xml3 << none << QStringList{"srv1", "db1", ""};
    QTest::newRow("five lines, first empty")
        << QByteArray("\r\ndb1\r\nx\r\ny\r\npw\r\n") << none << none << QStringList{"", "db1", "pw"};
    QTest::newRow("four lines ending in a line end read the XML")
        << QByteArray("srv1\r\ndb1\r\nx\r\ny\r\n") << xml3 << none << QStringList{"SRV\\X", "DBX", "pwx"};
    // The server and database already read from the short file are overwritten: the fallbacks
    // replace all three fields together.
    QTest::newRow("four lines and no settings files: fallbacks")
        << QByteArray("srv1\r\ndb1\r\nx\r\ny") << none << none << QStringList{"(local)", "MELDO", "reserve-geheim"};
    QTest::newRow("unix line ends count as lines")
        << QByteArray("srv1\ndb1\nx\ny\npw\n") << none << none << QStringList{"srv1", "db1", "pw"};
    QTest::newRow("no iodb, XML with tags and blanks")
        << none << xmlWithKeys("SRV", "DB", "PW", "      ") << none << QStringList{"SRV", "DB", "PW"};
    // Only blanks are trimmed, not tabs. The tags go, but the tab in front of them stays part of
    // the value.
    QTest::newRow("tab-indented values keep their tabs")
        << none << xmlWithKeys("SRV", "DB", "PW", "\t") << none << QStringList{"\tSRV", "\tDB", "\tPW"};
    // The reader works on lines and does not parse XML: a bare key line followed by a bare value
    // is enough.
    QTest::newRow("value line without tags")
        << none << QByteArray("DBPassword\r\n  geheim  \r\nDBDatabasename\r\nDB\r\nDBServername\r\nSRV\r\n") << none
        << QStringList{"SRV", "DB", "geheim"};
    // Two hits out of three are too few, so "p" and "d", though found, give way to the fallbacks
    // as well.
    QTest::newRow("key in another case is not found")
        << none << QByteArray("DBPassword\r\np\r\nDBDatabasename\r\nd\r\ndbservername\r\ns\r\n") << none
        << QStringList{"(local)", "MELDO", "reserve-geheim"};
    // The XML file only has to exist to shut out the configuration file, even when it turns out to
    // be incomplete and the other has all three keys.
    QTest::newRow("XML with two keys, config with three: fallbacks")
        << none << xmlWithKeys(none, "DB", "PW") << xml3 << QStringList{"(local)", "MELDO", "reserve-geheim"};
    QTest::newRow("no XML: the configuration file")
        << none << none << xml3 << QStringList{"SRV\\X", "DBX", "pwx"};
    // Hits are counted, not different keys: two passwords and one server make three. The later
    // password wins, and the database keeps the value that the two-line iodb.sys left behind.
    QTest::newRow("password twice and server once: true, database from short iodb")
        << QByteArray("srv1\r\ndb1\r\n")
        << QByteArray("DBPassword\r\n<value>a</value>\r\nDBPassword\r\n<value>b</value>\r\nDBServername\r\n<value>s</value>\r\n")
        << none << QStringList{"s", "db1", "b"};
    // Three hits again count as success, so the database that was never found stays empty and gets
    // no fallback.
    QTest::newRow("password twice and server once, no iodb")
        << none
        << QByteArray("DBPassword\r\n<value>a</value>\r\nDBPassword\r\n<value>b</value>\r\nDBServername\r\n<value>s</value>\r\n")
        << none << QStringList{"s", "", "b"};
    QTest::newRow("nothing at all: fallbacks") << none << none << none
                                               << QStringList{"(local)", "MELDO", "reserve-geheim"};
}

void TestSettings::settingsSources()
{
    QFETCH(QByteArray, iodb);
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, config);
    QFETCH(QStringList, expected);
    // The folder exists in every row, so a row without iodb.sys tests a missing file and not a
    // missing folder.
    QDir().mkpath(dir_->filePath(QStringLiteral("tool")));
    if (!iodb.isNull())
        writeFile(dir_->filePath(QStringLiteral("tool/iodb.sys")), iodb);
    if (!xml.isNull())
        writeFile(dir_->filePath(QStringLiteral("varnix/VxSettings.xml")), xml);
    if (!config.isNull())
        writeFile(dir_->filePath(QStringLiteral("varnix/Brakmo Varnix.NET35.exe.config")), config);

    ConnectionSettings settings;
    BepaalInstellingen(installation(), settings);
    QCOMPARE((QStringList{settings.Servernaam, settings.Databasenaam, settings.Wachtwoord}), expected);
    // The string must match the final fields. One built before the fallbacks or the XML values
    // were filled in would differ here.
    QCOMPARE(settings.ConnectieString, buildConnectieString(settings));
}

// The returned count decides whether iodb.sys is complete, so it must be right at the edges: a
// last line without a line end counts, and counting goes on past the fifth line.
void TestSettings::iodbCountsEveryLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("one line, no end") << QByteArray("s") << 1;
    QTest::newRow("seven lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7") << 7;
    // The three bytes of the UTF-8 mark must not end up in front of the server name.
    QTest::newRow("bom is dropped") << QByteArray("\xEF\xBB\xBFsrv\r\n") << 1;
}

void TestSettings::iodbCountsEveryLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    writeFile(dir_->filePath(QStringLiteral("iodb.sys")), bytes);
    ConnectionSettings settings;
    QCOMPARE(LeesIodbSys(dir_->path(), settings), lines);
    if (lines > 0 && bytes.startsWith("\xEF"))
        QCOMPARE(settings.Servernaam, QStringLiteral("srv"));
    ConnectionSettings none;
    // A missing file gives 0 lines and no error, unlike a file that exists but can't be read.
    QCOMPARE(LeesIodbSys(dir_->filePath(QStringLiteral("missing")), none), 0);
}

void TestSettings::keyLineAsLastLineSetsNothing()
{
    // The file stops right after the password key, so there is no line to take a value from.
    writeFile(dir_->filePath(QStringLiteral("VxSettings.xml")), "DBServername\r\n<value>s</value>\r\nDBPassword");
    ConnectionSettings settings;
    settings.Wachtwoord = QStringLiteral("before");
    // False does not undo what was read: the server is stored, while the password keeps the value
    // it had before the call.
    QVERIFY(!LeesDatabaseInstellingen(dir_->path(), settings));
    QCOMPARE(settings.Servernaam, QStringLiteral("s"));
    QCOMPARE(settings.Wachtwoord, QStringLiteral("before"));
}

void TestSettings::valueLineIsTestedByLaterSteps()
{
    // The password's value line holds the database key, so it counts as a
    // key line too and the line after it is the database's value.
    writeFile(dir_->filePath(QStringLiteral("VxSettings.xml")),
              "DBPassword\r\n<value>DBDatabasename</value>\r\n<value>db</value>\r\nDBServername\r\nsrv\r\n");
    ConnectionSettings settings;
    // True needs three hits. Only two lines here are plain keys, DBPassword and DBServername; the
    // third hit is the password's value line.
    QVERIFY(LeesDatabaseInstellingen(dir_->path(), settings));
    QCOMPARE(settings.Wachtwoord, QStringLiteral("DBDatabasename"));
    QCOMPARE(settings.Databasenaam, QStringLiteral("db"));
    QCOMPARE(settings.Servernaam, QStringLiteral("srv"));
}

// A folder carrying the file's name is treated as absent. iodb.sys therefore gives 0 lines, and
// the folder called VxSettings.xml does not keep the reader from going on to the configuration
// file.
void TestSettings::folderNamedLikeTheFileDoesNotCount()
{
    QDir().mkpath(dir_->filePath(QStringLiteral("iodb.sys")));
    QDir().mkpath(dir_->filePath(QStringLiteral("VxSettings.xml")));
    writeFile(dir_->filePath(QStringLiteral("Brakmo Varnix.NET35.exe.config")), xmlWithKeys("S", "D", "P"));
    ConnectionSettings settings;
    QCOMPARE(LeesIodbSys(dir_->path(), settings), 0);
    QVERIFY(LeesDatabaseInstellingen(dir_->path(), settings));
    QCOMPARE(settings.Servernaam, QStringLiteral("S"));
}

// Pins the whole text, order of attributes included. Only the password, the database and the
// server come from the settings; the user and the other attributes are fixed.
void TestSettings::connectieStringExactText()
{
    ConnectionSettings settings{QStringLiteral("(local)"), QStringLiteral("MELDO"), QStringLiteral("pw"), {}};
    QCOMPARE(buildConnectieString(settings),
             QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;Password=pw;Initial Catalog=MELDO;"
                            "Data Source=(local);Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                            "Workstation ID=ARTIKELGROEPIMPORT;Use Encryption for Data=False;"
                            "Tag with column collation when possible=False"));
}

// A value is put between double quotes when it holds a semicolon, an equals sign or a quote,
// starts with an apostrophe or ends in a blank. A quote inside is doubled, so a"b becomes "a""b".
// An empty value stays bare.
void TestSettings::connectieStringQuotesDangerousValues_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedPiece");
    QTest::newRow("plain") << "geheim" << "Password=geheim;";
    // Unquoted, the password would end after "a" and the rest would be read as a second Data
    // Source.
    QTest::newRow("semicolon") << "a;Data Source=evil" << "Password=\"a;Data Source=evil\";";
    QTest::newRow("equals") << "a=b" << "Password=\"a=b\";";
    QTest::newRow("quote") << "a\"b" << "Password=\"a\"\"b\";";
    QTest::newRow("blank at end") << "ab " << "Password=\"ab \";";
    QTest::newRow("leading apostrophe") << "'x" << "Password=\"'x\";";
    QTest::newRow("empty") << "" << "Password=;";
}

void TestSettings::connectieStringQuotesDangerousValues()
{
    QFETCH(QString, password);
    QFETCH(QString, expectedPiece);
    // The server needs quotes in every row too, so two quoted values must work side by side.
    ConnectionSettings settings{QStringLiteral("srv;x"), QStringLiteral("db"), password, {}};
    const QString text = buildConnectieString(settings);
    QVERIFY2(text.contains(expectedPiece), qPrintable(text));
    // Reading the string back shows that the quoting loses nothing: each attribute must return
    // exactly the value that went in. The names are looked up in lower case.
    const auto attributes = attributesOf(text);
    QCOMPARE(attributes.value(QStringLiteral("password")), password);
    QCOMPARE(attributes.value(QStringLiteral("data source")), QStringLiteral("srv;x"));
    QCOMPARE(attributes.value(QStringLiteral("initial catalog")), QStringLiteral("db"));
    QCOMPARE(attributes.value(QStringLiteral("user id")), QStringLiteral("SA"));
}

// ODBC quotes with braces instead: the value goes between { and }, and a closing brace inside it
// is doubled. Plain values stay as they are.
void TestSettings::odbcTemplateBracesDangerousValues_data()
{
    QTest::addColumn<OdbcPlatform>("platform");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString freeTds = QStringLiteral("DRIVER={FreeTDS};SERVER=srv;DATABASE=MELDO;UID=SA;PWD=");
    QTest::newRow("plain") << OdbcPlatform::Posix << "srv" << "geheim" << freeTds + "geheim;TDS_Version=7.4";
    QTest::newRow("semicolon") << OdbcPlatform::Posix << "srv" << "a;SERVER=evil" << freeTds + "{a;SERVER=evil};TDS_Version=7.4";
    // a}b;c becomes {a}}b;c}: without the doubling the value would end at its first closing brace.
    QTest::newRow("closing brace") << OdbcPlatform::Posix << "srv" << "a}b;c" << freeTds + "{a}}b;c};TDS_Version=7.4";
    // A password that looks like a placeholder must come out as text. It would turn into "srv" if
    // filled-in values were searched for placeholders again.
    QTest::newRow("placeholder name") << OdbcPlatform::Posix << "srv" << "{server}" << freeTds + "{{server}}};TDS_Version=7.4";
    QTest::newRow("blank at end") << OdbcPlatform::Posix << "srv" << "ab " << freeTds + "{ab };TDS_Version=7.4";
    // Microsoft's driver takes host\instance and host,port in SERVER as they
    // stand; a comma is no attribute separator, so it needs no braces.
    const QString driver18 = QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER=");
    QTest::newRow("driver 18, instance") << OdbcPlatform::Windows << "kassa\\VARNIX" << "geheim"
                                         << driver18 + "kassa\\VARNIX;DATABASE=MELDO;UID=SA;PWD=geheim;Encrypt=yes";
    // The braces keep "Encrypt=no" inside the password, so the template's own Encrypt=yes is the
    // one that counts.
    QTest::newRow("driver 18, port and semicolon") << OdbcPlatform::Windows << "kassa,1433" << "a;Encrypt=no"
                                                   << driver18 + "kassa,1433;DATABASE=MELDO;UID=SA;PWD={a;Encrypt=no};Encrypt=yes";
}

void TestSettings::odbcTemplateBracesDangerousValues()
{
    QFETCH(OdbcPlatform, platform);
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    // The platform is passed in, so both templates are tested wherever the tests run.
    QCOMPARE(fillOdbcTemplate(defaultOdbcTemplate(platform), server, QStringLiteral("MELDO"), QStringLiteral("SA"), password), expected);
}

// The folder holds no settings file, which is not an error: each option takes its default, and the
// store folder is the installation folder as an absolute path.
void TestSettings::installationDefaults()
{
    const Installation inst = readInstallation(dir_->path());
    QCOMPARE(inst.storeKind, StoreKind::Sqlite);
    QCOMPARE(inst.storeFolder, QDir(dir_->path()).absolutePath());
    QCOMPARE(inst.odbcTemplate, defaultOdbcTemplate());
    QCOMPARE(inst.varnixFolder, QStringLiteral("C:\\Program Files (x86)\\Varnix35"));
    QCOMPARE(inst.sourceEncoding, QByteArray("windows-1252"));
    QCOMPARE(inst.ReserveWachtwoord, QStringLiteral("reserve-geheim"));
}

void TestSettings::installationFromSettingsFile()
{
    // One file mixes what the parser must accept: a comment, both kinds of line end, a section
    // name with a capital, blanks around the equals sign and a quoted path. The odbc value holds
    // semicolons and equals signs itself, so the line may only be split at its first equals sign.
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")),
              "; comment\r\n[Opslag]\r\nsoort = ODBC\r\nmap = data\\sub\r\n"
              "odbc = DRIVER={PostgreSQL Unicode};SERVER={server};DATABASE={database}\r\n"
              "[varnix]\nmap=\"C:\\Program Files\\Varnix\"\n[bron]\ntekenset=UTF-8\n");
    // A second folder holds the reading options, so the first can show the defaults for the same
    // fields.
    writeFile(dir_->filePath(QStringLiteral("tool2/artikelgroep-import.ini")),
              "[bron]\nscheidingsteken = tab\naanhalingstekens = ja\ndecimaalteken = ,\nkopregels = 2\n[opslag]\nvastleggen = per-100\n");
    const Installation set = readInstallation(dir_->filePath(QStringLiteral("tool2")));
    QCOMPARE(set.sourceFormat, (SourceFormat{SeparatorChoice::Tab, true, true, 2}));
    // "per-100" turns grouped commits on; without the key they are off, as checked below.
    QVERIFY(set.groupedCommits);
    const Installation inst = readInstallation(dir_->path());
    QCOMPARE(inst.storeKind, StoreKind::Odbc);
    QCOMPARE(inst.odbcTemplate, QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER={server};DATABASE={database}"));
    QCOMPARE(inst.varnixFolder, QStringLiteral("C:\\Program Files\\Varnix"));
    QCOMPARE(inst.sourceEncoding, QByteArray("UTF-8"));
    QVERIFY(!inst.groupedCommits);
    // No reading option set: the plain rules.
    QCOMPARE(inst.sourceFormat, SourceFormat{});
    // Only the start is compared, so the check does not depend on how the backslash in data\sub is
    // handled.
    QVERIFY(inst.storeFolder.startsWith(QDir(dir_->path()).absolutePath()));
}

void TestSettings::unknownStoreKindIsRefused()
{
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")), "[opslag]\nsoort=mysql\n");
    // Accepts any standard exception; the wording is not checked here.
    QVERIFY_THROWS_EXCEPTION(std::exception, readInstallation(dir_->path()));
}

// A connection or settings file that exists but cannot be read stops the
// start-up: taken as absent, the tool would import into the fallback database.
void TestSettings::unreadableSettingsFileIsAnError_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    // The product's settings file shares this text with iodb.sys, since both supply the
    // connection. The ini file has its own.
    const QString connection = QStringLiteral("Het verbindingsbestand kan niet worden gelezen: ");
    QTest::newRow("iodb.sys with a line beyond the limit") << "iodb.sys" << "long" << connection;
    QTest::newRow("iodb.sys that fails to read") << "iodb.sys" << "failing" << connection;
    QTest::newRow("iodb.sys without read rights") << "iodb.sys" << "unreadable" << connection;
    QTest::newRow("product settings with a line beyond the limit") << "varnix/VxSettings.xml" << "long" << connection;
    QTest::newRow("ini with a line beyond the limit") << "artikelgroep-import.ini" << "long"
                                                      << QStringLiteral("Het instellingenbestand kan niet worden gelezen: ");
}

void TestSettings::unreadableSettingsFileIsAnError()
{
    QFETCH(QString, file);
    QFETCH(QString, how);
    QFETCH(QString, message);
    const QString path = dir_->filePath(file);
    // Sends the product folder to the temporary one, so that the row for VxSettings.xml reaches
    // its file. In the ini row, the file written below replaces this one.
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")),
              "[varnix]\nmap = " + dir_->filePath(QStringLiteral("varnix")).toUtf8() + "\n");
    if (how == u"long") {
        // One byte over the limit. The good first line shows that a problem further down still
        // stops the reading.
        writeFile(path, "srv\r\n" + QByteArray(kMaxSettingsLineBytes + 1, 'x') + "\r\n");
    } else if (how == u"failing") {
        // Reading /proc/self/mem from its start fails with an I/O error.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    } else {
        // Root may read a file whatever its permissions are, so the error this case waits for
        // would not come.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        // Five complete lines, so with read rights this file would have been accepted; only the
        // missing rights can cause the error.
        writeFile(path, "srv\r\ndb\r\n\r\n\r\npw\r\n");
        QFile(path).setPermissions({});
    }
    try {
        ConnectionSettings settings;
        // Both calls belong inside the try: the ini row already fails in readInstallation(), the
        // others in BepaalInstellingen().
        BepaalInstellingen(readInstallation(dir_->path()), settings);
        QFAIL(qPrintable(QStringLiteral("no error; database %1").arg(settings.Databasenaam)));
    } catch (const Error &e) {
        QCOMPARE(e.message(), message + path);
    }
}

void TestSettings::relativeProductFolderLiesInTheInstallation_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // relative to the installation folder when it starts with "./"
    QTest::newRow("relative") << "product" << "./product";
    QTest::newRow("relative with a parent") << "../elders/product" << "./../elders/product";
    QTest::newRow("absolute") << "/opt/varnix" << "/opt/varnix";
    // On Unix, QDir takes a path with a drive letter for a relative one. It must come through
    // unchanged all the same, and so must the server path below.
    QTest::newRow("Windows drive") << "D:\\Varnix" << "D:\\Varnix";
    QTest::newRow("Windows server") << "\\\\server\\varnix" << "\\\\server\\varnix";
}

void TestSettings::relativeProductFolderLiesInTheInstallation()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")), "[varnix]\nmap = " + setting.toUtf8() + "\n");
    // Worked out as the reader should do it: with the installation in /tmp/t,
    // "./../elders/product" loses its "./", is joined to the folder and cleaned to
    // /tmp/elders/product.
    if (expected.startsWith(QStringLiteral("./")))
        expected = QDir::cleanPath(QDir(dir_->path()).absoluteFilePath(expected.mid(2)));
    // Wherever the program was started.
    QDir::setCurrent(QDir::tempPath());
    QCOMPARE(readInstallation(dir_->path()).varnixFolder, expected);
}

// A bad value is refused with a message that names the value, and for an option with a fixed range
// or set of choices also what is allowed. Nothing falls back to a default without a word.
void TestSettings::badValuesInTheSettingsFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown code page") << QByteArray("[bron]\ntekenset = klingon\n")
                                       << "Onbekende tekenset in artikelgroep-import.ini: klingon";
    QTest::newRow("wait time no number") << QByteArray("[opslag]\nwachttijd = lang\n")
                                         << "Ongeldige wachttijd \"lang\" in artikelgroep-import.ini: geef een aantal seconden van 1 tot 3600";
    // Zero lies just below the lowest wait time of 1, while for kopregels below 0 is allowed and
    // -1 is the first value refused.
    QTest::newRow("wait time zero") << QByteArray("[opslag]\nwachttijd = 0\n")
                                    << "Ongeldige wachttijd \"0\" in artikelgroep-import.ini: geef een aantal seconden van 1 tot 3600";
    QTest::newRow("title lines negative") << QByteArray("[bron]\nkopregels = -1\n")
                                          << "Ongeldige waarde \"-1\" voor [bron] kopregels in artikelgroep-import.ini: geef een aantal regels van 0 tot 1000";
    QTest::newRow("separator") << QByteArray("[bron]\nscheidingsteken = xx\n")
                               << "Ongeldige waarde \"xx\" voor [bron] scheidingsteken in artikelgroep-import.ini: kies auto, ;, tab, , of |";
    QTest::newRow("quotes") << QByteArray("[bron]\naanhalingstekens = misschien\n")
                            << "Ongeldige waarde \"misschien\" voor [bron] aanhalingstekens in artikelgroep-import.ini: kies ja of nee";
    QTest::newRow("decimal sign") << QByteArray("[bron]\ndecimaalteken = ;\n")
                                  << "Ongeldige waarde \";\" voor [bron] decimaalteken in artikelgroep-import.ini: kies . of ,";
    // The whole value must match; starting with "per-100" is not enough.
    QTest::newRow("commit mode") << QByteArray("[opslag]\nvastleggen = per-1000\n")
                                 << "Ongeldige waarde \"per-1000\" voor [opslag] vastleggen in artikelgroep-import.ini: kies per-regel of per-100";
    // A misspelt key would be ignored, and the title line imported as a group.
    QTest::newRow("misspelt key") << QByteArray("[opslag]\nsoort = sqlite\n[bron]\nkopregel = 1\n")
                                  << "Onbekende sleutel [bron] kopregel in artikelgroep-import.ini, regel 4";
    QTest::newRow("a key in the wrong section") << QByteArray("; opmerking\n[opslag]\nkopregels = 1\n")
                                                << "Onbekende sleutel [opslag] kopregels in artikelgroep-import.ini, regel 3";
    QTest::newRow("a key before any section") << QByteArray("soort = sqlite\n")
                                              << "Onbekende sleutel soort buiten een [sectie] in artikelgroep-import.ini, regel 1";
    QTest::newRow("a line without =") << QByteArray("[bron]\nkopregels 1\n")
                                      << "Regel 2 van artikelgroep-import.ini is geen \"naam = waarde\": kopregels 1";
}

void TestSettings::badValuesInTheSettingsFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")), ini);
    try {
        readInstallation(dir_->path());
        // Reached only if nothing was thrown, so a value accepted by mistake fails the test.
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), message);
    }
}

// A driver message that quotes the password is replaced whole; one that only
// holds its letters inside other words stays, and nothing of it is blanked
// (a pattern of blanks would give a short password away).
void TestSettings::messagesNeverQuoteThePassword_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("replaced");
    // This "e" has letters next to it wherever it occurs, so it doesn't show that the message
    // quotes the password.
    QTest::newRow("short, inside words") << "127.0.0.1\\artikelgroep (connection refused)" << "e" << false;
    // Here "e" stands by itself between an equals sign and a semicolon, so it does count as a
    // quote.
    QTest::newRow("short, quoted") << "login failed: PWD=e; refused" << "e" << true;
    QTest::newRow("short, between quotes") << "password 'ab' rejected" << "ab" << true;
    // A digit next to it counts as part of the word as well, so srv within srv01 is left alone.
    QTest::newRow("part of the server name") << "server srv01 not found" << "srv" << false;
    // A password equal to the database name can't be told apart from it, so the message goes.
    QTest::newRow("the database name itself") << "database MELDO not found" << "MELDO" << true;
    // A long password is unlikely to turn up by chance, so it counts even inside a longer word.
    QTest::newRow("long, anywhere") << "Verbinding met Geheim123abc mislukt" << "Geheim123" << true;
    QTest::newRow("absent") << "timeout expired" << "Geheim123" << false;
    // Every text contains the empty string, so an empty password must not count as found.
    QTest::newRow("no password") << "timeout expired" << "" << false;
}

void TestSettings::messagesNeverQuoteThePassword()
{
    QFETCH(QString, message);
    QFETCH(QString, password);
    QFETCH(bool, replaced);
    const QString shown = messageWithoutPassword(message, password);
    QCOMPARE(shown != message, replaced);
    QVERIFY(!shown.contains(QStringLiteral("***")));
    // A single letter may well occur in the replacement text itself, so only longer passwords are
    // looked for.
    if (replaced && password.size() > 1)
        QVERIFY(!shown.contains(password));
}

void TestSettings::controlCharactersAreVisible()
{
    // NUL is shown as \0 and other control characters as \x with two hex digits: a line feed, 10,
    // becomes \x0a and a tab, 9, becomes \x09.
    QCOMPARE(visibleControls(QStringLiteral("MEL") + QChar(u'\0') + QStringLiteral("DO\n\t")), QStringLiteral("MEL\\0DO\\x0a\\x09"));
    // Characters beyond ASCII are not control characters and stay as they are.
    QCOMPARE(visibleControls(QStringLiteral("caf\u00e9")), QStringLiteral("caf\u00e9"));
}

// Where an installed program finds its installation, when no folder is named.
void TestSettings::installationFolderLookup_data()
{
    QTest::addColumn<QStringList>("present"); // what exists: program/iodb.sys, program/ini, config, system
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("programLast"); // the program's folder cannot be written
    QTest::newRow("iodb.sys beside the program") << QStringList{"program/iodb.sys", "config", "system"} << "program" << false;
    QTest::newRow("iodb.sys beside a program the user cannot write") << QStringList{"program/iodb.sys", "config"} << "config" << true;
    QTest::newRow("a program the user cannot write, the machine's folder") << QStringList{"program/iodb.sys", "system"} << "system"
                                                                              << true;
    QTest::newRow("a program the user cannot write, no other folder") << QStringList{"program/iodb.sys"} << "program" << true;
    QTest::newRow("settings file beside the program") << QStringList{"program/ini", "config"} << "program" << false;
    QTest::newRow("the user's configuration folder") << QStringList{"config", "system"} << "config" << false;
    QTest::newRow("the system's folder") << QStringList{"system"} << "system" << false;
    QTest::newRow("nothing anywhere") << QStringList{} << "program" << false;
}

void TestSettings::installationFolderLookup()
{
    QFETCH(QStringList, present);
    QFETCH(QString, chosen);
    QFETCH(bool, programLast);
    const QString program = dir_->filePath(QStringLiteral("bin"));
    const QString configHome = dir_->filePath(QStringLiteral("config"));
    const QString system = dir_->filePath(QStringLiteral("etc/artikelgroep-import"));
    // The program's folder is there in every row; what counts is whether it holds one of the two
    // files.
    QDir().mkpath(program);
    if (present.contains(QStringLiteral("program/iodb.sys")))
        writeFile(QDir(program).filePath(QStringLiteral("iodb.sys")), "srv\r\n");
    if (present.contains(QStringLiteral("program/ini")))
        writeFile(QDir(program).filePath(QStringLiteral("artikelgroep-import.ini")), "[opslag]\n");
    // For the other two places an empty folder is enough. The user's lies one level below
    // configHome, while the system path is passed complete.
    if (present.contains(QStringLiteral("config")))
        QDir().mkpath(QDir(configHome).filePath(QStringLiteral("artikelgroep-import")));
    if (present.contains(QStringLiteral("system")))
        QDir().mkpath(system);
    const QString expected = chosen == u"program" ? program
        : chosen == u"config"                    ? QDir(configHome).filePath(QStringLiteral("artikelgroep-import"))
                                                 : system;
    // All places are passed in as arguments, so the expected folder follows from the fixture and
    // not from the machine running the test.
    QCOMPARE(chooseInstallationFolder(program, configHome, system, programLast), expected);
}

// Supplies an application object without a GUI. The include below is needed because a class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
