#include "store.h"

#include "values/error.h"

namespace agi {

Store::Store(Installation installation) : installation_(std::move(installation)) {}

Store::~Store() = default;

Connection &Store::connection(const QString &connectionText)
{
    auto &slot = connections_[connectionText];
    if (!slot)
        slot = std::make_shared<Connection>(installation_, connectionText);
    if (!slot->isOpen())
        slot->open();
    return *slot;
}

void Store::checkHealth()
{
    for (const auto &connection : std::as_const(connections_)) {
        if (!connection->fileStillInPlace()) {
            const QString path = connection->target();
            connection->close();
            throw Error(ErrorKind::DatabaseUnreachable,
                        QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was").arg(path));
        }
    }
}

} // namespace agi
