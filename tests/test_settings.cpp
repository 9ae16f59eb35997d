#include "settings/connection_settings.h"
#include "settings/ini_file.h"
#include "settings/installation.h"
#include "store/odbc_database.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace agi;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
}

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

private:
    Installation installation() const;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestSettings::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv(kReservePasswordVariable, "reserve-geheim");
}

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
    QTest::newRow("four lines and an empty fifth")
        << QByteArray("srv1\r\ndb1\r\nx\r\ny\r\n\r\n") << xml3 << none << QStringList{"srv1", "db1", ""};
    QTest::newRow("five lines, first empty")
        << QByteArray("\r\ndb1\r\nx\r\ny\r\npw\r\n") << none << none << QStringList{"", "db1", "pw"};
    QTest::newRow("four lines ending in a line end read the XML")
        << QByteArray("srv1\r\ndb1\r\nx\r\ny\r\n") << xml3 << none << QStringList{"SRV\\X", "DBX", "pwx"};
    QTest::newRow("four lines and no settings files: fallbacks")
        << QByteArray("srv1\r\ndb1\r\nx\r\ny") << none << none << QStringList{"(local)", "MELDO", "reserve-geheim"};
    QTest::newRow("unix line ends count as lines")
        << QByteArray("srv1\ndb1\nx\ny\npw\n") << none << none << QStringList{"srv1", "db1", "pw"};
    QTest::newRow("no iodb, XML with tags and blanks")
        << none << xmlWithKeys("SRV", "DB", "PW", "      ") << none << QStringList{"SRV", "DB", "PW"};
    QTest::newRow("tab-indented values keep their tabs")
        << none << xmlWithKeys("SRV", "DB", "PW", "\t") << none << QStringList{"\tSRV", "\tDB", "\tPW"};
    QTest::newRow("value line without tags")
        << none << QByteArray("DBPassword\r\n  geheim  \r\nDBDatabasename\r\nDB\r\nDBServername\r\nSRV\r\n") << none
        << QStringList{"SRV", "DB", "geheim"};
    QTest::newRow("key in another case is not found")
        << none << QByteArray("DBPassword\r\np\r\nDBDatabasename\r\nd\r\ndbservername\r\ns\r\n") << none
        << QStringList{"(local)", "MELDO", "reserve-geheim"};
    QTest::newRow("XML with two keys, config with three: fallbacks")
        << none << xmlWithKeys(none, "DB", "PW") << xml3 << QStringList{"(local)", "MELDO", "reserve-geheim"};
    QTest::newRow("no XML: the configuration file")
        << none << none << xml3 << QStringList{"SRV\\X", "DBX", "pwx"};
    QTest::newRow("password twice and server once: true, database from short iodb")
        << QByteArray("srv1\r\ndb1\r\n")
        << QByteArray("DBPassword\r\n<value>a</value>\r\nDBPassword\r\n<value>b</value>\r\nDBServername\r\n<value>s</value>\r\n")
        << none << QStringList{"s", "db1", "b"};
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
    QCOMPARE(settings.ConnectieString, buildConnectieString(settings));
}

void TestSettings::iodbCountsEveryLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("one line, no end") << QByteArray("s") << 1;
    QTest::newRow("seven lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7") << 7;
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
    QCOMPARE(LeesIodbSys(dir_->filePath(QStringLiteral("missing")), none), 0);
}

void TestSettings::keyLineAsLastLineSetsNothing()
{
    writeFile(dir_->filePath(QStringLiteral("VxSettings.xml")), "DBServername\r\n<value>s</value>\r\nDBPassword");
    ConnectionSettings settings;
    settings.Wachtwoord = QStringLiteral("before");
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
    QVERIFY(LeesDatabaseInstellingen(dir_->path(), settings));
    QCOMPARE(settings.Wachtwoord, QStringLiteral("DBDatabasename"));
    QCOMPARE(settings.Databasenaam, QStringLiteral("db"));
    QCOMPARE(settings.Servernaam, QStringLiteral("srv"));
}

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

void TestSettings::connectieStringExactText()
{
    ConnectionSettings settings{QStringLiteral("(local)"), QStringLiteral("MELDO"), QStringLiteral("pw"), {}};
    QCOMPARE(buildConnectieString(settings),
             QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;Password=pw;Initial Catalog=MELDO;"
                            "Data Source=(local);Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                            "Workstation ID=ARTIKELGROEPIMPORT;Use Encryption for Data=False;"
                            "Tag with column collation when possible=False"));
}

void TestSettings::connectieStringQuotesDangerousValues_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedPiece");
    QTest::newRow("plain") << "geheim" << "Password=geheim;";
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
    ConnectionSettings settings{QStringLiteral("srv;x"), QStringLiteral("db"), password, {}};
    const QString text = buildConnectieString(settings);
    QVERIFY2(text.contains(expectedPiece), qPrintable(text));
    const auto attributes = parseConnectionString(text);
    QCOMPARE(attributes.value(QStringLiteral("password")), password);
    QCOMPARE(attributes.value(QStringLiteral("data source")), QStringLiteral("srv;x"));
    QCOMPARE(attributes.value(QStringLiteral("initial catalog")), QStringLiteral("db"));
    QCOMPARE(attributes.value(QStringLiteral("user id")), QStringLiteral("SA"));
}

void TestSettings::odbcTemplateBracesDangerousValues_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString start = QStringLiteral("DRIVER={FreeTDS};SERVER=srv;DATABASE=MELDO;UID=SA;PWD=");
    QTest::newRow("plain") << "geheim" << start + "geheim;TDS_Version=7.4";
    QTest::newRow("semicolon") << "a;SERVER=evil" << start + "{a;SERVER=evil};TDS_Version=7.4";
    QTest::newRow("closing brace") << "a}b;c" << start + "{a}}b;c};TDS_Version=7.4";
    QTest::newRow("placeholder name") << "{server}" << start + "{{server}}};TDS_Version=7.4";
    QTest::newRow("blank at end") << "ab " << start + "{ab };TDS_Version=7.4";
}

void TestSettings::odbcTemplateBracesDangerousValues()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(fillOdbcTemplate(defaultOdbcTemplate(), QStringLiteral("srv"), QStringLiteral("MELDO"), QStringLiteral("SA"), password),
             expected);
}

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
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")),
              "; comment\r\n[Opslag]\r\nsoort = ODBC\r\nmap = data\\sub\r\n"
              "odbc = DRIVER={PostgreSQL Unicode};SERVER={server};DATABASE={database}\r\n"
              "[varnix]\nmap=\"C:\\Program Files\\Varnix\"\n[bron]\ntekenset=UTF-8\n");
    const Installation inst = readInstallation(dir_->path());
    QCOMPARE(inst.storeKind, StoreKind::Odbc);
    QCOMPARE(inst.odbcTemplate, QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER={server};DATABASE={database}"));
    QCOMPARE(inst.varnixFolder, QStringLiteral("C:\\Program Files\\Varnix"));
    QCOMPARE(inst.sourceEncoding, QByteArray("UTF-8"));
    QVERIFY(inst.storeFolder.startsWith(QDir(dir_->path()).absolutePath()));
}

void TestSettings::unknownStoreKindIsRefused()
{
    writeFile(dir_->filePath(QStringLiteral("artikelgroep-import.ini")), "[opslag]\nsoort=mysql\n");
    QVERIFY_THROWS_EXCEPTION(std::exception, readInstallation(dir_->path()));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
