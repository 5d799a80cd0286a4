/*
 * Resolves an attached environment value by linking each owner to the environment of its enclosing
 * object. A value set here is used directly; otherwise value() reads and changed() signals are
 * forwarded from the enclosing environment. As a result, a change near the root reaches every
 * descendant that holds no value of its own. An item relinks whenever its parent or window
 * changes.
 */
#include "wexfield/ui/wxenvironment.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace wx::ui {

namespace {

// The object whose environment encloses owner's: its parent item; for a root item, its
// window; for any other object, its QObject parent.
QObject* enclosingObject(QObject* owner) {
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        if (auto* parent = item->parentItem())
            return parent;
        return item->window();
    }
    // A window ends the chain, and its QObject parent is not followed.
    if (qobject_cast<QWindow*>(owner))
        return nullptr;
    return owner->parent();
}

} // namespace

WXEnvironment::WXEnvironment(QObject* owner, Lookup lookup)
    : QObject(owner)
    , owner_(owner)
    , lookup_(lookup) {
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        connect(item, &QQuickItem::parentChanged, this, &WXEnvironment::followEnclosing);
        connect(item, &QQuickItem::windowChanged, this, &WXEnvironment::followEnclosing);
    }
    // Links up during construction so that the very first read already sees the inherited value.
    followEnclosing();
}

QVariant WXEnvironment::value() const {
    if (own_)
        return *own_;
    if (enclosing_)
        return enclosing_->value();
    return {};
}

void WXEnvironment::set(QVariant value) {
    own_ = std::move(value);
    Q_EMIT changed();
}

void WXEnvironment::reset() {
    if (!own_)
        return;
    own_.reset();
    Q_EMIT changed();
}

void WXEnvironment::followEnclosing() {
    QObject* enclosingOwner = enclosingObject(owner_);
    // The lookup creates the enclosing environment when it is missing, so the whole chain up to
    // the window gets built on first use.
    WXEnvironment* enclosing = enclosingOwner ? lookup_(enclosingOwner) : nullptr;
    if (enclosing == enclosing_)
        return;
    // Cuts the old link so that changes in the former enclosing environment stop reaching this
    // one.
    disconnect(enclosingConnection_);
    enclosing_ = enclosing;
    if (enclosing)
        enclosingConnection_ =
            connect(enclosing, &WXEnvironment::changed, this, &WXEnvironment::enclosingChanged);
    // The inherited value may differ after relinking; enclosingChanged signals only when nothing
    // is set here.
    enclosingChanged();
}

void WXEnvironment::enclosingChanged() {
    // A value set here hides the enclosing one, so changes further up do not affect what this
    // environment reads.
    if (!own_)
        Q_EMIT changed();
}

} // namespace wx::ui
