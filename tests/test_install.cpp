// What `cmake --install` puts on a machine: every file in its place, the
// desktop entry and AppStream data valid, the manual page in step with
// --help, and the installed batch command importing into an installation in
// ~/.config/artikelgroep-import with the installed schema and sample file.

#include "support/test_database.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stages one install of the build in a temporary root, then has each test read that tree or start
// programs from it. initTestCase() fills usr_ before the tests run, and they only read it
// afterwards, so none depends on another. Every external program goes through run(), which folds
// exit code and output into one Result; the tests assert on the code and use the output as
// evidence or as the failure text.
struct Result {
    int exitCode = -1;
    QString out;
};

// Runs a program to its end; its standard input from the file input, in the
// folder workingFolder, when given.
Result run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
           const QString &input = QString(), const QString &workingFolder = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard error lands in the same text, so failure messages show it and a check for empty
    // output covers it too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    // Also false when the program could not be started. One still running after two minutes is
    // killed when process goes out of scope.
    if (!process.waitForFinished(120000))
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    // An exit code means something only after a normal exit; a crash becomes -1, so no comparison
    // with 0 can pass.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// The tool a check needs; under CI a missing one fails rather than skips.
QString requiredTool(const char *name, const char *package)
{
    // Gives back a message, empty when the tool is found, and leaves the caller to choose between
    // skipping and failing.
    return QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()
        ? QStringLiteral("%1 not found; install %2").arg(QLatin1String(name), QLatin1String(package))
        : QString();
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void filesInPlace_data();
    void filesInPlace();
    void desktopEntryAndAppStreamAreValid();
    void manualPageCoversEveryOptionAndField();
    void installedBatchImportsIntoTheUsersInstallation();

private:
    // Removed with its contents when the test object is destroyed, so the tree outlasts every
    // test.
    QTemporaryDir root_;
    QString usr_;
};

void TestInstall::initTestCase()
{
    QVERIFY(root_.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DESTDIR goes in front of the absolute prefix: /usr/bin/x is written to root_/usr/bin/x, and
    // the real /usr stays untouched.
    environment.insert(QStringLiteral("DESTDIR"), root_.path());
    // --install only copies what is already built, so the build must be complete before this test
    // starts.
    const Result installed = run(QStringLiteral(AGI_CMAKE), {QStringLiteral("--install"), QStringLiteral(AGI_BUILD_DIR),
                                                             QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                 environment);
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.out));
    usr_ = root_.filePath(QStringLiteral("usr"));
}

void TestInstall::filesInPlace_data()
{
    QTest::addColumn<QString>("path");
    for (const char *path : {"bin/artikelgroep-import", "bin/artikelgroep-batch", "share/applications/nl.artikelgroepimport.Import.desktop",
                             "share/metainfo/nl.artikelgroepimport.Import.metainfo.xml", "share/man/man1/artikelgroep-batch.1.gz",
                             "share/icons/hicolor/scalable/apps/artikelgroep-import.svg", "share/artikelgroep-import/schema/sqlite.sql",
                             "share/artikelgroep-import/schema/postgresql.sql", "share/artikelgroep-import/schema/sqlserver.sql",
                             "share/artikelgroep-import/voorbeeld/artikelgroepen.csv", "share/doc/artikelgroep-import/README.md"})
        QTest::newRow(path) << QString::fromLatin1(path);
    // Both %1 places take the same number: 48 gives hicolor/48x48.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("icon %d", size) << QStringLiteral("share/icons/hicolor/%1x%1/apps/artikelgroep-import.png").arg(size);
}

void TestInstall::filesInPlace()
{
    QFETCH(QString, path);
    const QFileInfo file(QDir(usr_).filePath(path));
    QVERIFY2(file.isFile() && file.size() > 0, qPrintable(file.filePath()));
    if (path.endsWith(u".png")) {
        // Part 3 of share/icons/hicolor/48x48/apps/... is "48x48"; the piece before the x gives
        // 48.
        const int size = path.section(u'/', 3, 3).section(u'x', 0, 0).toInt();
        QImage image(file.filePath());
        // An image that cannot be decoded has size 0x0, so it fails here as well.
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
    }
    if (path.startsWith(u"bin/"))
        QVERIFY(file.isExecutable());
}

void TestInstall::desktopEntryAndAppStreamAreValid()
{
    // Both tools are looked up before either validator runs.
    for (const auto &[tool, package] : {std::pair{"desktop-file-validate", "desktop-file-utils"}, std::pair{"appstreamcli", "appstream"}}) {
        const QString missing = requiredTool(tool, package);
        if (!missing.isEmpty())
            AGI_SKIP_OUTSIDE_CI(missing);
    }
    const Result desktop = run(QStringLiteral("desktop-file-validate"),
                               {QDir(usr_).filePath(QStringLiteral("share/applications/nl.artikelgroepimport.Import.desktop"))});
    // The validator can print warnings and still exit with 0, so its output must be empty too.
    QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out));
    // The tree check also finds the desktop entry and the icon the metadata names.
    const Result appstream = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), usr_});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out));
}

void TestInstall::manualPageCoversEveryOptionAndField()
{
    const Result page = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), QDir(usr_).filePath(QStringLiteral("share/man/man1/artikelgroep-batch.1.gz"))});
    QCOMPARE(page.exitCode, 0);
    QString text = page.out;
    // Manual page source writes a hyphen as \-, so \-\-help becomes --help and can be compared
    // with the help text.
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const Result help = run(QDir(usr_).filePath(QStringLiteral("bin/artikelgroep-batch")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);

    // MultilineOption lets ^ match at each line start; only names indented by exactly two spaces
    // count.
    static const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"), QRegularExpression::MultilineOption);
    QStringList options;
    for (const auto &match : option.globalMatch(help.out))
        options.append(match.captured(1));
    // Without this, a changed help layout that matches nothing would let the loop below pass.
    QVERIFY(options.size() > 10);
    for (const QString &name : options)
        QVERIFY2(text.contains(QStringLiteral(".B ") + name) || text.contains(QStringLiteral(".BI ") + name), qPrintable(name));

    // Keeps the text between the two headings, so indented words elsewhere in the help are not
    // taken for fields.
    const QString fields = help.out.section(QStringLiteral("Velden"), 1).section(QStringLiteral("Eindcodes"), 0, 0);
    static const QRegularExpression field(QStringLiteral("^  ([A-Za-z]+) "), QRegularExpression::MultilineOption);
    int count = 0;
    for (const auto &match : field.globalMatch(fields)) {
        ++count;
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(match.captured(1)))), qPrintable(match.captured(1)));
    }
    // Adding or removing a field means changing this number; it also catches an empty section.
    QCOMPARE(count, 27);
    // The line end after the code keeps ".B 1" from being satisfied by ".B 130".
    for (const char *code : {"0", "1", "2", "3", "4", "130"})
        QVERIFY2(help.out.contains(QStringLiteral("  %1 ").arg(QLatin1String(code))) && text.contains(QStringLiteral(".B %1\n").arg(QLatin1String(code))),
                 code);
}

// The steps the manual page gives for a new installation, then an import
// with the installed program finding that installation by itself.
void TestInstall::installedBatchImportsIntoTheUsersInstallation()
{
    const QString missing = requiredTool("sqlite3", "sqlite3");
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QDir installation(home.filePath(QStringLiteral(".config/artikelgroep-import")));
    // Opening a file for writing does not create its folder, so this comes first.
    QVERIFY(QDir().mkpath(installation.path()));
    QFile ini(installation.filePath(QStringLiteral("artikelgroep-import.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Names only the kind of storage; the database's path is left for the program to find.
    ini.write("[opslag]\nsoort = sqlite\n");
    ini.close();
    const QString database = installation.filePath(QStringLiteral("MELDO.sqlite"));
    const QString share = QDir(usr_).filePath(QStringLiteral("share/artikelgroep-import"));
    // sqlite3 creates the database file and reads the schema from its standard input.
    const Result schema = run(QStringLiteral("sqlite3"), {database}, QProcessEnvironment::systemEnvironment(), share + QStringLiteral("/schema/sqlite.sql"));
    QVERIFY2(schema.exitCode == 0, qPrintable(schema.out));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // When set, this variable takes precedence over ~/.config and would lead away from the
    // temporary home.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    const QStringList arguments{QStringLiteral("--bestand"), share + QStringLiteral("/voorbeeld/artikelgroepen.csv"),
                                QStringLiteral("--kolom"),   QStringLiteral("Artikelgroep=1"),
                                QStringLiteral("--kolom"),   QStringLiteral("Omschrijving=2")};
    // Started from elsewhere, so that nothing is found by the working folder.
    const Result imported = run(QDir(usr_).filePath(QStringLiteral("bin/artikelgroep-batch")), arguments, environment, QString(), home.path());
    // The line end after 300 rules out a longer number such as 3000.
    QVERIFY2(imported.exitCode == 0 && imported.out.contains(QStringLiteral("Aangemaakt: 300\n")) && imported.out.contains(QStringLiteral("Gereed!")),
             qPrintable(imported.out));
    // Counts in the file itself, independently of what the program reported.
    const Result count = run(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")});
    QCOMPARE(count.out.trimmed(), QStringLiteral("300"));
    // Nothing was written beside the program.
    QCOMPARE(QDir(QDir(usr_).filePath(QStringLiteral("bin"))).entryList(QDir::Files).size(), 2);
}

// Runs without a display; QImage needs no GUI application to load the icons.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
