#pragma once

#include "tallyworth/model/timestore.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <functional>

namespace tallyworth::ui {

// The model a screen adapter shows and the adapter's connections to it, which are
// replaced as a whole when the adapter is given another model.
class StoreLink {
public:
    using Connect = std::function<QList<QMetaObject::Connection>(TimeStore& store)>;

    StoreLink() = default;
    StoreLink(const StoreLink&) = delete;
    StoreLink& operator=(const StoreLink&) = delete;
    ~StoreLink();

    TimeStore* store() const { return store_; }
    // Returns false when store is the model already held. Otherwise drops the connections
    // to the previous model, takes store and, when it is set, keeps what connect makes.
    bool reset(TimeStore* store, const Connect& connect);

private:
    void disconnectAll();

    QPointer<TimeStore> store_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tallyworth::ui
