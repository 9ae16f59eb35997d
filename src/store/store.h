#pragma once

#include "connection.h"
#include "settings/installation.h"

#include <QHash>
#include <QString>

#include <memory>

namespace agi {

// Holds one connection per connection text for as long as the program runs.
// Every recordset behaves as if it opened its own connection, but reusing
// one saves a login per line.
class Store {
public:
    explicit Store(Installation installation);
    ~Store();

    // The open connection for the text, opened now when it is not open.
    Connection &connection(const QString &connectionText);

    // Fails with DatabaseUnreachable when a connection can no longer be
    // trusted to store rows where they are read (an SQLite file that was
    // deleted or replaced while open).
    void checkHealth();

    const Installation &installation() const { return installation_; }

private:
    Installation installation_;
    QHash<QString, std::shared_ptr<Connection>> connections_;
    // The connection asked for last, found again without hashing its text.
    QString lastText_;
    Connection *last_ = nullptr;
};

} // namespace agi
