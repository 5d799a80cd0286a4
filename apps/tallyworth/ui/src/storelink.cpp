/*
 * Tracks one model per adapter, and its own connections to that model, so swapping models never
 * leaves stale connections.
 */
#include "tallyworth/ui/storelink.h"

namespace tallyworth::ui {

StoreLink::~StoreLink() { disconnectAll(); }

bool StoreLink::reset(TimeStore* store, const Connect& connect) {
    if (store == store_)
        return false;
    // Old connections go before the new model is taken, so the old model's signals never reach the
    // adapter afterwards.
    disconnectAll();
    store_ = store;
    if (store)
        connections_ = connect(*store);
    return true;
}

void StoreLink::disconnectAll() {
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
}

} // namespace tallyworth::ui
