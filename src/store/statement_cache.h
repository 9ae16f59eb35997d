#pragma once

#include "table_backend.h"

#include <QByteArray>

#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace agi {

// The prepared statements of one table, by the column flags their text
// depends on (assigned, or changed and Null originals). A run whose lines
// each change another set of columns would otherwise keep one statement
// per set, on the server too: at most kMostStatements are kept, the one
// least recently used dropped first.
template <typename Statement>
class StatementCache {
public:
    static constexpr size_t kMostStatements = 32;

    // The statement kept for the flags, or an empty slot for it, now the most
    // recently used. The slot stays valid until the next call. seenBefore
    // tells whether the flags had a slot already (a statement prepared, or
    // one seen once and run without).
    std::unique_ptr<Statement> &slot(const ColumnFlags &flags, bool *seenBefore = nullptr)
    {
        if (seenBefore)
            *seenBefore = true;
        // Most lines use the statement of the line before: no hash for it.
        if (!order_.empty()) {
            const QByteArray &last = order_.front().first;
            if (last.size() == flags.size() && std::memcmp(last.constData(), flags.constData(), size_t(flags.size())) == 0)
                return order_.front().second;
        }
        const QByteArray probe = QByteArray::fromRawData(flags.constData(), flags.size());
        if (const auto found = index_.find(probe); found != index_.end()) {
            if (found->second != order_.begin())
                order_.splice(order_.begin(), order_, found->second);
            return order_.front().second;
        }
        if (seenBefore)
            *seenBefore = false;
        if (order_.size() >= kMostStatements) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(QByteArray(flags.constData(), flags.size()), nullptr);
        index_.emplace(order_.front().first, order_.begin());
        return order_.front().second;
    }

    void clear()
    {
        index_.clear();
        order_.clear();
    }

private:
    using Entry = std::pair<QByteArray, std::unique_ptr<Statement>>;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<QByteArray, typename std::list<Entry>::iterator> index_;
};

} // namespace agi
