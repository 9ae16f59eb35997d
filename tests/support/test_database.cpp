/*
 * Prepares an installation folder and its database for a test, on SQLite or on a PostgreSQL
 * server. The constructor writes the settings file, reads the installation back from the folder,
 * opens a connection of its own and creates the schema over it; exec, scalar, rows and count then
 * work through that same connection. A failure in any of these steps ends the process through
 * qFatal, so callers have no error to check. The free functions at the end need no TestDatabase:
 * they report the kind of a thrown error, read one value from a SQLite file, and find and signal
 * the server's processes.
 */
#include "test_database.h"

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString schemaText(const QString &file)
{
    QFile schema(QStringLiteral(AGI_SOURCE_DIR "/schema/") + file);
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema %s", qPrintable(file));
    return QString::fromUtf8(schema.readAll());
}

QStringList statementsOf(const QString &script)
{
    // A statement ends only where a line ends in a semicolon, so one inside a line does not cut.
    // In the schema files the last statement must end that way too: text left in current after the
    // loop is dropped. Lines that start with "--" are skipped before this test, so a semicolon in
    // such a comment ends nothing.
    QStringList statements;
    QString current;
    for (const QString &line : script.split(u'\n')) {
        if (line.trimmed().startsWith(QStringLiteral("--")))
            continue;
        current += line + u'\n';
        if (line.trimmed().endsWith(u';')) {
            statements.append(current.trimmed());
            current.clear();
        }
    }
    return statements;
}

// Debian's entry for the driver switches its communication log on (a file
// in /tmp per process); the tests switch it off where they connect.
QString postgresOdbc(const QString &server, const QString &database, const QString &user, const QString &password)
{
    // One arg() call fills all five places in a single pass, so a password that contains "%1" is
    // not itself replaced.
    return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;BoolsAsChar=0;Protocol=7.4-0;CommLog=0;Debug=0;")
        .arg(server, qEnvironmentVariable("AGI_PG_PORT"), database, user, password);
}

// Qt keeps connections by name for the whole process, and adding a name again replaces the earlier
// connection. Counting up gives each TestDatabase a name of its own, so several can exist at once.
int nextName = 0;

} // namespace

bool underCi()
{
    return qEnvironmentVariable("CI") == u"true";
}

QString projectFile(const QString &relative)
{
    return QStringLiteral(AGI_SOURCE_DIR "/") + relative;
}

std::optional<QString> TestDatabase::unavailable(Backend backend)
{
    if (backend == Backend::Sqlite)
        return std::nullopt;
    // An unset variable counts as empty here.
    if (qEnvironmentVariableIsEmpty("AGI_PG_PORT"))
        return QStringLiteral("no PostgreSQL test server (scripts/test starts one)");
    return std::nullopt;
}

bool TestDatabase::serverCtl(const QString &action)
{
    const QString ctl = qEnvironmentVariable("AGI_PG_CTL");
    if (ctl.isEmpty())
        return false;
    QStringList arguments{action};
    if (action == u"stop")
        arguments << QStringLiteral("-m") << QStringLiteral("fast");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ctl, arguments);
    // waitForFinished is false when the command could not start or ran longer than 60 seconds; the
    // exit code counts only after it really ended.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

TestDatabase::TestDatabase(Backend backend, const QString &folder)
    : backend_(backend), folder_(folder), otherName_(QStringLiteral("other-%1").arg(++nextName))
{
    QDir().mkpath(folder_);
    QFile ini(QDir(folder_).filePath(QString::fromLatin1(agi::kSettingsFileName)));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings file");
    if (backend_ == Backend::Sqlite) {
        ini.write("[opslag]\nsoort = sqlite\n");
        settings_ = {QStringLiteral("(local)"), QStringLiteral("artikelgroep"), QStringLiteral("geheim"), {}};
    } else {
        // The file gets the placeholders in braces, not the values: server, database, user and
        // password stay out of it and are held in settings_.
        ini.write("[opslag]\nsoort = odbc\nodbc = "
                  + postgresOdbc(QStringLiteral("{server}"), QStringLiteral("{database}"), QStringLiteral("{gebruiker}"),
                                 QStringLiteral("{wachtwoord}")).toUtf8()
                  + "\n");
        settings_ = {QStringLiteral("127.0.0.1"), QStringLiteral("artikelgroep"), qEnvironmentVariable("AGI_PG_PASSWORD"), {}};
    }
    // Closing writes out what is still buffered, so the file is complete before readInstallation
    // looks at the folder.
    ini.close();
    settings_.ConnectieString = agi::buildConnectieString(settings_);
    installation_ = agi::readInstallation(folder_);
    // Set after readInstallation, whose result replaces the whole object and would overwrite an
    // earlier value.
    installation_.busyTimeoutMs = 300;

    if (backend_ == Backend::Sqlite) {
        other_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName_);
        other_.setDatabaseName(QDir(folder_).filePath(QStringLiteral("artikelgroep.sqlite")));
    } else {
        other_ = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), otherName_);
        // The same connection text as in the settings file, this time with real values in place of
        // the placeholders.
        other_.setDatabaseName(postgresOdbc(settings_.Servernaam, settings_.Databasenaam, QStringLiteral("SA"),
                                            settings_.Wachtwoord));
    }
    if (!other_.open())
        qFatal("cannot open the test database: %s", qPrintable(other_.lastError().text()));
    createSchema();
}

TestDatabase::~TestDatabase()
{
    // The order matters: removeDatabase expects that no QSqlDatabase object still refers to the
    // connection, so the member is replaced by an empty one first.
    other_.close();
    other_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(otherName_);
}

void TestDatabase::createSchema()
{
    // The server's database outlasts a single TestDatabase, so the table of an earlier one has to
    // go before the schema is created again.
    if (backend_ == Backend::Postgres)
        exec(QStringLiteral("DROP TABLE IF EXISTS ArtikelGroepstam CASCADE"));
    const QString file = backend_ == Backend::Sqlite ? QStringLiteral("sqlite.sql") : QStringLiteral("postgresql.sql");
    for (const QString &statement : statementsOf(schemaText(file)))
        exec(statement);
}

void TestDatabase::exec(const QString &sql)
{
    QSqlQuery query(other_);
    if (!query.exec(sql))
        qFatal("%s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

QVariant TestDatabase::scalar(const QString &sql)
{
    QSqlQuery query(other_);
    // A query without rows is fatal as well, so the SQL must yield at least one; only the first
    // column of the first row is returned.
    if (!query.exec(sql) || !query.next())
        qFatal("%s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query.value(0);
}

QList<QVariantList> TestDatabase::rows(const QString &sql)
{
    QSqlQuery query(other_);
    if (!query.exec(sql))
        qFatal("%s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

void TestDatabase::writeConnectionFile() const
{
    QFile iodb(QDir(folder_).filePath(QStringLiteral("iodb.sys")));
    if (!iodb.open(QIODevice::WriteOnly))
        qFatal("cannot write iodb.sys");
    // Five lines: server, database, two empty ones, and the password on the fifth.
    iodb.write((settings_.Servernaam + QStringLiteral("\r\n") + settings_.Databasenaam + QStringLiteral("\r\n\r\n\r\n")
                + settings_.Wachtwoord + QStringLiteral("\r\n"))
                   .toUtf8());
}

int TestDatabase::count(const QString &where)
{
    // The condition is pasted in as it stands and may not be empty; "1=1" counts the whole table.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ArtikelGroepstam WHERE ") + where).toInt();
}

std::optional<agi::ErrorKind> errorKindOf(const std::function<void()> &call)
{
    // No value means that the call returned normally. An exception of another type is not caught
    // and reaches the caller.
    try {
        call();
    } catch (const agi::Error &e) {
        return e.kind();
    }
    return std::nullopt;
}

QVariant sqliteScalar(const QString &file, const QString &sql)
{
    QVariant value;
    {
        // The inner block destroys the query and the handle before removeDatabase runs. The
        // connection name is fixed, which works because it is released again before each return.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scalar"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scalar"));
    // Unlike TestDatabase::scalar, a failure to open, a failing query or an empty result gives an
    // invalid QVariant here instead of ending the process.
    return value;
}

QStringList postgresProcesses()
{
    QFile pidFile(qEnvironmentVariable("AGI_PG_DIR") + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    // The first line of postmaster.pid holds the process id of the server's main process.
    const QString postmaster = QString::fromLatin1(pidFile.readLine()).trimmed();
    QProcess children;
    children.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), postmaster});
    children.waitForFinished();
    // The main process comes first, then its direct children, as pgrep -P prints them one per
    // line. The list is a snapshot: a server process started later is not in it.
    return QStringList{postmaster} + QString::fromLatin1(children.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void signalAll(const QStringList &pids, int signal)
{
#ifdef Q_OS_WIN
    // The PostgreSQL test server runs on Linux only.
    Q_UNUSED(pids);
    Q_UNUSED(signal);
#else
    // Signals go out in list order, so with the list from postgresProcesses the main process gets
    // its signal before its children.
    for (const QString &pid : pids)
        ::kill(pid.toInt(), signal);
#endif
}
