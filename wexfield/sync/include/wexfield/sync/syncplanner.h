#pragma once

#include "wexfield/store/pendingmutation.h"

#include <QList>

#include <cstdint>

namespace wx::SyncPlanner {

// The entries to send, in batches: entries about one record (same entity "#" entity id)
// are one per batch, oldest first; entries about different records share batches.
struct Plan {
    // In sending order; each batch lists its entries in sending order; none is empty.
    QList<QList<PendingMutation>> batches;

    bool isEmpty() const { return batches.isEmpty(); }
    // The number of entries to send.
    qsizetype totalCount() const;

    friend bool operator==(const Plan&, const Plan&) = default;
};

// Keeps pending entries and failed ones with fewer than maxAttempts attempts, orders them
// by createdAt and then id (stable), groups them by record in first-seen order, and
// makes batch k of the k-th entry of every group that has one. Pure: it reads nothing
// but its arguments.
Plan plan(const QList<PendingMutation>& pending, std::int64_t maxAttempts);

} // namespace wx::SyncPlanner
