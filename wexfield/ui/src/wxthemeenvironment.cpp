/*
 * Gives each QML object a theme environment that uses its own theme if one is set, else inherits
 * from the nearest enclosing environment, else uses the default theme. Each environment finds its
 * enclosing object, gets that object's environment through of(), and passes on its themeChanged
 * signals while no own theme overrides them. Items look up their enclosing environment again when
 * their parent or window changes.
 */
#include "wexfield/ui/wxthemeenvironment.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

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
    // A window ends the chain, so its environment falls back to the default theme unless one is
    // set on it.
    if (qobject_cast<QWindow*>(owner))
        return nullptr;
    return owner->parent();
}

} // namespace

WXThemeEnvironment::WXThemeEnvironment(QObject* owner) : QObject(owner), m_owner(owner) {
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        connect(item, &QQuickItem::parentChanged, this, &WXThemeEnvironment::followEnclosing);
        connect(item, &QQuickItem::windowChanged, this, &WXThemeEnvironment::followEnclosing);
    }
    // Because of() creates missing environments, this builds one for every enclosing object up to
    // the window.
    followEnclosing();
}

WXThemeEnvironment* WXThemeEnvironment::qmlAttachedProperties(QObject* owner) {
    return new WXThemeEnvironment(owner);
}

WXThemeEnvironment* WXThemeEnvironment::of(QObject* owner) {
    // The same attach function as the QML registration, so QML and C++ share one object.
    const auto attach = reinterpret_cast<QQmlAttachedPropertiesFunc>(&qmlAttachedProperties);
    return static_cast<WXThemeEnvironment*>(qmlAttachedPropertiesObject(owner, attach, true));
}

WXTheme WXThemeEnvironment::theme() const {
    if (m_own)
        return *m_own;
    if (m_enclosing)
        return m_enclosing->theme();
    return WXTheme::orvaneDefault();
}

void WXThemeEnvironment::setTheme(const WXTheme& theme) {
    m_own = theme;
    Q_EMIT themeChanged();
}

void WXThemeEnvironment::resetTheme() {
    // With no own theme, resetting leaves the effective theme unchanged, so nothing is emitted.
    if (!m_own)
        return;
    m_own.reset();
    Q_EMIT themeChanged();
}

void WXThemeEnvironment::followEnclosing() {
    QObject* enclosingOwner = enclosingObject(m_owner);
    WXThemeEnvironment* enclosing = enclosingOwner ? of(enclosingOwner) : nullptr;
    if (enclosing == m_enclosing)
        return;
    disconnect(m_enclosingConnection);
    m_enclosing = enclosing;
    if (enclosing)
        m_enclosingConnection = connect(enclosing, &WXThemeEnvironment::themeChanged, this,
                                        &WXThemeEnvironment::enclosingThemeChanged);
    // A new enclosing environment may supply a different inherited theme.
    enclosingThemeChanged();
}

void WXThemeEnvironment::enclosingThemeChanged() {
    if (!m_own)
        Q_EMIT themeChanged();
}

} // namespace wx::ui
