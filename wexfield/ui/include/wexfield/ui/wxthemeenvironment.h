#pragma once

#include "wexfield/ui/wxenvironment.h"
#include "wexfield/ui/wxtheme.h"

#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// Carries a WXTheme down the item tree. In QML it is the attached property WXTheme:
//   ApplicationWindow { WXTheme.theme: WX.theme(WXColors.teal, "Tallyworth") }
//   Rectangle { color: WXTheme.accent }
// A read gives the theme of the nearest item that set one, else WXTheme::orvaneDefault().
class WXThemeEnvironment : public WXEnvironment {
    Q_OBJECT
    QML_NAMED_ELEMENT(WXTheme)
    QML_UNCREATABLE("WXTheme is an attached property")
    QML_ATTACHED(WXThemeEnvironment)
    Q_PROPERTY(wx::ui::WXTheme theme READ theme WRITE setTheme RESET resetTheme NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QString brandName READ brandName NOTIFY changed)

public:
    static WXThemeEnvironment* qmlAttachedProperties(QObject* owner) {
        return new WXThemeEnvironment(owner);
    }
    // The environment of owner, made on first use (the same object QML uses).
    static WXThemeEnvironment* of(QObject* owner) {
        return attachedEnvironment<WXThemeEnvironment>(owner);
    }

    WXTheme theme() const {
        const QVariant own = value();
        return own.isValid() ? own.value<WXTheme>() : WXTheme::orvaneDefault();
    }
    void setTheme(const WXTheme& theme) { set(QVariant::fromValue(theme)); }
    void resetTheme() { reset(); }
    QColor accent() const { return theme().accent; }
    QString brandName() const { return theme().brandName; }

private:
    explicit WXThemeEnvironment(QObject* owner)
        : WXEnvironment(owner, [](QObject* o) -> WXEnvironment* { return of(o); }) {}
};

} // namespace wx::ui
