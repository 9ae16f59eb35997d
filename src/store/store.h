#pragma once

#include "settings/connection_settings.h"
#include "settings/installation.h"
#include "table_backend.h"

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace agi {

// The one database of an installation, connected on first use and kept for
// as long as the program runs: every recordset behaves as if it opened its
// own connection, but reusing one saves a login per line.
class Store {
public:
    Store(Installation installation, ConnectionSettings settings);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The table the query reads (named after its FROM) on the database that
    // the connection text names, which must be the settings' ConnectieString.
    std::shared_ptr<TableBackend> tableFor(const QString &query, const QString &connectionText);

    // False when the database no longer answers; also when it is not open.
    bool answers();
    // Drops the connection and opens a new one; tables handed out before
    // fail from now on.
    void reconnect();

    // Fails with DatabaseUnreachable when the connection can no longer be
    // trusted to store rows where they are read (an SQLite file that was
    // deleted or replaced while open).
    void checkHealth();

    // A transaction on the database, ended by commit() or rollback().
    void begin();
    void commit();
    void rollback();

    const Installation &installation() const { return installation_; }
    const ConnectionSettings &settings() const { return settings_; }

private:
    Database &database();
    void open();

    Installation installation_;
    ConnectionSettings settings_;
    QString acceptedText_; // the connection text last found equal to the settings' one
    std::unique_ptr<Database> database_;
    // The table of each query text asked for; a run asks with one text.
    std::vector<std::pair<QString, std::shared_ptr<TableBackend>>> tablesByQuery_;
};

} // namespace agi
