#pragma once

#include "tallyworth/model/timestore.h"

#include "wexfield/ui/wxenvironment.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// Carries the model down the item tree. The app sets it on each window; the screens read
// it as the attached property AppEnvironment.store (null outside any window that set one).
class AppEnvironment : public wx::ui::WXEnvironment {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppEnvironment is an attached property")
    QML_ATTACHED(AppEnvironment)
    Q_PROPERTY(tallyworth::TimeStore* store READ store WRITE setStore NOTIFY changed)

public:
    static AppEnvironment* qmlAttachedProperties(QObject* owner) { return new AppEnvironment(owner); }
    static AppEnvironment* of(QObject* owner) {
        return wx::ui::attachedEnvironment<AppEnvironment>(owner);
    }

    TimeStore* store() const { return value().value<QPointer<TimeStore>>(); }
    void setStore(TimeStore* store) { set(QVariant::fromValue(QPointer<TimeStore>(store))); }

private:
    explicit AppEnvironment(QObject* owner)
        : WXEnvironment(owner, [](QObject* o) -> WXEnvironment* { return of(o); }) {}
};

} // namespace tallyworth::ui
