#include "store.h"

#include "values/error.h"

namespace agi {

Store::Store(Installation installation) : installation_(std::move(installation)) {}

Store::~Store() = default;

Connection &Store::connection(const QString &connectionText)
{
    if (!last_ || connectionText != lastText_) {
        auto &slot = connections_[connectionText];
        if (!slot)
            slot = std::make_shared<Connection>(installation_, connectionText);
        lastText_ = connectionText;
        last_ = slot.get();
    }
    if (!last_->isOpen())
        last_->open();
    return *last_;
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
