#pragma once

#include "wexfield/ui/wxtheme.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wx::ui {

// Carries a WXTheme down the item tree. In QML it is the attached property WXTheme:
//   ApplicationWindow { WXTheme.theme: WX.theme(WXColors.teal, "Tallyworth") }
//   Rectangle { color: WXTheme.accent }
// A read gives the theme of the nearest item (itself included) that set one, else
// WXTheme::orvaneDefault(); a set holds for the item's whole subtree. The lookup follows
// parent items, then an item's window, and follows reparenting.
class WXThemeEnvironment : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WXTheme)
    QML_UNCREATABLE("WXTheme is an attached property")
    QML_ATTACHED(WXThemeEnvironment)
    Q_PROPERTY(wx::ui::WXTheme theme READ theme WRITE setTheme RESET resetTheme NOTIFY themeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY themeChanged)
    Q_PROPERTY(QString brandName READ brandName NOTIFY themeChanged)

public:
    explicit WXThemeEnvironment(QObject* owner);

    static WXThemeEnvironment* qmlAttachedProperties(QObject* owner);
    // The environment of owner, made on first use (the same object QML uses).
    static WXThemeEnvironment* of(QObject* owner);

    WXTheme theme() const;
    void setTheme(const WXTheme& theme);
    void resetTheme();
    QColor accent() const { return theme().accent; }
    QString brandName() const { return theme().brandName; }

Q_SIGNALS:
    void themeChanged();

private:
    void followEnclosing();
    void enclosingThemeChanged();

    QObject* m_owner;
    std::optional<WXTheme> m_own;
    QPointer<WXThemeEnvironment> m_enclosing;
    QMetaObject::Connection m_enclosingConnection;
};

} // namespace wx::ui
