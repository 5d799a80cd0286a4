#pragma once

#include "tallyworth/model/timestore.h"
#include "tallyworth/ui/storelink.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// Clock in or out: the punch screen's button and the "Shift" menu's command, which share
// title, enabled rule and action.
class PunchCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallyworth::TimeStore* store READ store WRITE setStore NOTIFY storeChanged)
    // "Clock Out" while clocked in, else "Clock In".
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "Ends your current session" while clocked in, else "Starts a work session".
    Q_PROPERTY(QString accessibilityHint READ accessibilityHint NOTIFY changed)
    // Signed in and no sign-in or punch running.
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)

public:
    explicit PunchCommand(QObject* parent = nullptr);

    TimeStore* store() const { return link_.store(); }
    void setStore(TimeStore* store);
    QString title() const;
    QString accessibilityHint() const;
    bool enabled() const;

    // Starts the punch; the model decides between clock-in and clock-out when it runs.
    Q_INVOKABLE void trigger();

Q_SIGNALS:
    void storeChanged();
    void changed();

private:
    bool isClockedIn() const { return store() && store()->isClockedIn(); }

    StoreLink link_;
};

} // namespace tallyworth::ui
