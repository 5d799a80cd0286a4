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
    if (qobject_cast<QWindow*>(owner))
        return nullptr;
    return owner->parent();
}

} // namespace

WXEnvironment::WXEnvironment(QObject* owner, Lookup lookup)
    : QObject(owner), m_owner(owner), m_lookup(lookup) {
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        connect(item, &QQuickItem::parentChanged, this, &WXEnvironment::followEnclosing);
        connect(item, &QQuickItem::windowChanged, this, &WXEnvironment::followEnclosing);
    }
    followEnclosing();
}

QVariant WXEnvironment::value() const {
    if (m_own)
        return *m_own;
    if (m_enclosing)
        return m_enclosing->value();
    return {};
}

void WXEnvironment::set(QVariant value) {
    m_own = std::move(value);
    Q_EMIT changed();
}

void WXEnvironment::reset() {
    if (!m_own)
        return;
    m_own.reset();
    Q_EMIT changed();
}

void WXEnvironment::followEnclosing() {
    QObject* enclosingOwner = enclosingObject(m_owner);
    WXEnvironment* enclosing = enclosingOwner ? m_lookup(enclosingOwner) : nullptr;
    if (enclosing == m_enclosing)
        return;
    disconnect(m_enclosingConnection);
    m_enclosing = enclosing;
    if (enclosing)
        m_enclosingConnection =
            connect(enclosing, &WXEnvironment::changed, this, &WXEnvironment::enclosingChanged);
    enclosingChanged();
}

void WXEnvironment::enclosingChanged() {
    if (!m_own)
        Q_EMIT changed();
}

} // namespace wx::ui
