#pragma once

#include "tallyworth/model/timestore.h"
#include "tallyworth/ui/storelink.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tallyworth::ui {

// What the punch screen shows that the model does not hold as such: the sync state and
// the texts it composes from the model's numbers.
class PunchScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallyworth::TimeStore* store READ store WRITE setStore NOTIFY storeChanged)
    // The sync badge's SyncState raw text: offline (the device, or the service not
    // reached) before pending before synced.
    Q_PROPERTY(QString syncState READ syncState NOTIFY syncStateChanged)
    // "1 punch waiting to sync", "2 punches waiting to sync".
    Q_PROPERTY(QString queuedNote READ queuedNote NOTIFY queuedNoteChanged)
    // "1 punch refused by the time service", "2 punches refused by the time service".
    Q_PROPERTY(QString refusedNote READ refusedNote NOTIFY refusedNoteChanged)
    // Today's booked minutes as "h:mm".
    Q_PROPERTY(QString bookedTotal READ bookedTotal NOTIFY bookedTotalChanged)
    // "Since <time of day>" of the open punch.
    Q_PROPERTY(QString openPunchSince READ openPunchSince NOTIFY openPunchChanged)
    // The running clock's text: the worked time at the last tick, read again as soon as
    // the model announces a change of its inputs (a punch, a refresh of today). While
    // clocked in it ticks as the worked time passes each whole second: every tick aims
    // at the next one, so that no second is held or skipped.
    Q_PROPERTY(QString workedClock READ workedClock NOTIFY workedClockChanged)
    // The model's error text, undefined for none; that of an exchange that did not reach
    // the service is left to the screen's offline and out-of-reach notes.
    Q_PROPERTY(QVariant errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit PunchScreen(QObject* parent = nullptr);

    // Where the clock reads the current instant; the system's clock unless set.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);

    TimeStore* store() const { return link_.store(); }
    void setStore(TimeStore* store);
    QString syncState() const;
    QString queuedNote() const;
    QString refusedNote() const;
    QString bookedTotal() const;
    QString openPunchSince() const;
    QVariant errorText() const;

    QString workedClock() const { return workedString(now_); }
    // The running clock's text at the instant now.
    QString workedString(const QDateTime& now) const;
    // The clock's tick: takes the current instant as the clock's, and while clocked in
    // sets the next tick.
    Q_INVOKABLE void tick();
    // From the current instant to the worked time's next whole second.
    std::chrono::milliseconds untilNextSecond() const;
    // The next tick's wait, while one is set.
    std::optional<std::chrono::milliseconds> nextTick() const;

Q_SIGNALS:
    void storeChanged();
    void syncStateChanged();
    void queuedNoteChanged();
    void refusedNoteChanged();
    void bookedTotalChanged();
    void openPunchChanged();
    void workedClockChanged();
    void errorTextChanged();

private:
    StoreLink link_;
    Clock clock_ = &QDateTime::currentDateTime;
    QDateTime now_ = clock_();
    QTimer ticker_;
};

} // namespace tallyworth::ui
