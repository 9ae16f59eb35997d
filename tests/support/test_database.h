#pragma once

#include "settings/connection_settings.h"
#include "settings/installation.h"
#include "values/error.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// A throw-away database with the article-group table, on SQLite in a
// temporary folder or on the PostgreSQL test server over ODBC, plus a second
// connection of its own that plays "another program".
class TestDatabase {
public:
    enum class Backend { Sqlite, Postgres };

    // Why this backend cannot be used here, or nothing when it can.
    static std::optional<QString> unavailable(Backend backend);

    TestDatabase(Backend backend, const QString &folder);
    ~TestDatabase();

    Backend backend() const { return backend_; }
    const agi::Installation &installation() const { return installation_; }
    const agi::ConnectionSettings &settings() const { return settings_; }
    const QString &connectionText() const { return settings_.ConnectieString; }
    QString installationFolder() const { return folder_; }

    // Through the second connection.
    void exec(const QString &sql);
    QVariant scalar(const QString &sql);
    QList<QVariantList> rows(const QString &sql);
    int count(const QString &where = QStringLiteral("1=1"));
    QSqlDatabase &other() { return other_; }

    // Writes iodb.sys into the installation folder so that the programs'
    // own start-up finds this database.
    void writeConnectionFile() const;

    // Stops or starts the PostgreSQL test server.
    static bool serverCtl(const QString &action);

private:
    void createSchema();

    Backend backend_;
    QString folder_;
    agi::Installation installation_;
    agi::ConnectionSettings settings_;
    QString otherName_;
    QSqlDatabase other_;
};

// The PostgreSQL test server's processes (the postmaster first), and a
// signal sent to each (SIGSTOP freezes the server with its connections open).
QStringList postgresProcesses();
void signalAll(const QStringList &pids, int signal);

// One value read from an SQLite file on a connection of its own (none when
// the file cannot be opened or the query gives no row).
QVariant sqliteScalar(const QString &file, const QString &sql);

// The kind of error a call throws, or nothing when it succeeds.
std::optional<agi::ErrorKind> errorKindOf(const std::function<void()> &call);

// Whether the tests run under CI, where nothing may be skipped.
bool underCi();

// A file of the project itself, by its path in the source tree.
QString projectFile(const QString &relative);

// Skips the calling test for the reason given; under CI fails it instead.
#define AGI_SKIP_OUTSIDE_CI(reason)                                                                                    \
    do {                                                                                                               \
        if (underCi())                                                                                                 \
            QFAIL(qPrintable(reason));                                                                                 \
        QSKIP(qPrintable(reason));                                                                                     \
    } while (false)

// Skips (or under CI fails) the calling test when the backend cannot be used here.
#define AGI_REQUIRE_BACKEND(backend)                                                                                   \
    do {                                                                                                               \
        if (const auto whyUnavailable = TestDatabase::unavailable(backend))                                            \
            AGI_SKIP_OUTSIDE_CI(*whyUnavailable);                                                                      \
    } while (false)
