#include "tallyworth/ui/punchscreen.h"

#include "tallyworth/ui/punchformat.h"
#include "tallyworth/ui/shownerror.h"

#include "wexfield/ui/syncstate.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

#include <utility>

namespace tallyworth::ui {

namespace {

// The punch screen's own localisation context, shared with its QML.
QString screenText(const char* text) { return QCoreApplication::translate("PunchHome", text); }

// A whole sentence for one and one for more, never a bare suffix; %n lets a translation
// choose its own plural forms.
QString countedText(const char* one, const char* more, qint64 count) {
    return QCoreApplication::translate("PunchHome", count == 1 ? one : more, nullptr, int(count));
}

// Seconds to the millisecond: the difference of two instants near 2^31 s carries noise
// below that, which would put a whole second just short of itself.
double toTheMillisecond(double seconds) { return std::round(seconds * 1000) / 1000; }

} // namespace

PunchScreen::PunchScreen(QObject* parent) : QObject(parent) {
    // Precise: a coarse timer may fire early, before the second it aims at.
    ticker_.setSingleShot(true);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &PunchScreen::tick);
}

void PunchScreen::setClock(Clock clock) {
    clock_ = std::move(clock);
    tick();
}

void PunchScreen::setStore(TimeStore* store) {
    const bool replaced = link_.reset(store, [this](TimeStore& model) {
        const std::pair<void (TimeStore::*)(), void (PunchScreen::*)()> forwards[] = {
            {&TimeStore::networkStateChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::serviceReachableChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::queuedCountChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::queuedCountChanged, &PunchScreen::queuedNoteChanged},
            {&TimeStore::refusedCountChanged, &PunchScreen::refusedNoteChanged},
            {&TimeStore::dayMinutesChanged, &PunchScreen::bookedTotalChanged},
            {&TimeStore::openPunchChanged, &PunchScreen::openPunchChanged},
            {&TimeStore::lastErrorChanged, &PunchScreen::errorTextChanged},
        };
        QList<QMetaObject::Connection> connections;
        for (const auto& [from, to] : forwards)
            connections.append(connect(&model, from, this, to));
        connections.append(connect(&model, &TimeStore::workedTodayChanged, this, &PunchScreen::tick));
        connections.append(connect(&model, &TimeStore::isClockedInChanged, this, &PunchScreen::tick));
        return connections;
    });
    if (!replaced)
        return;
    Q_EMIT storeChanged();
    for (auto changed : {&PunchScreen::syncStateChanged, &PunchScreen::queuedNoteChanged, &PunchScreen::refusedNoteChanged,
                         &PunchScreen::bookedTotalChanged, &PunchScreen::openPunchChanged, &PunchScreen::errorTextChanged})
        Q_EMIT(this->*changed)();
    tick();
}

QString PunchScreen::syncState() const {
    using wx::ui::SyncState;
    if (!store())
        return wx::rawText(SyncState::synced);
    // A service that did not answer the last exchange leaves nothing known to be synced.
    if (!store()->isOnline() || !store()->serviceReachable())
        return wx::rawText(SyncState::offline);
    return wx::rawText(store()->queuedCount() > 0 ? SyncState::pending : SyncState::synced);
}

QString PunchScreen::queuedNote() const {
    const qint64 count = store() ? store()->queuedCount() : 0;
    return countedText(QT_TRANSLATE_NOOP("PunchHome", "%n punch waiting to sync"),
                       QT_TRANSLATE_NOOP("PunchHome", "%n punches waiting to sync"), count);
}

QString PunchScreen::refusedNote() const {
    const qint64 count = store() ? store()->refusedCount() : 0;
    return countedText(QT_TRANSLATE_NOOP("PunchHome", "%n punch refused by the time service"),
                       QT_TRANSLATE_NOOP("PunchHome", "%n punches refused by the time service"), count);
}

QString PunchScreen::bookedTotal() const {
    return bookedTotalText(store() ? store()->dayMinutes() : 0);
}

QString PunchScreen::openPunchSince() const {
    if (!store() || !store()->openPunch())
        return {};
    const auto clockIn = QDateTime::fromMSecsSinceEpoch(qint64(store()->openPunch()->clockIn * 1000));
    return screenText("Since %1").arg(QLocale().toString(clockIn.toLocalTime().time(), QLocale::ShortFormat));
}

QVariant PunchScreen::errorText() const {
    return shownError(store(), std::nullopt);
}

QString PunchScreen::workedString(const QDateTime& now) const {
    return workedClockText(store() ? toTheMillisecond(store()->workedToday(now)) : 0);
}

void PunchScreen::tick() {
    now_ = clock_();
    Q_EMIT workedClockChanged();
    // Clocked out, the worked time changes only with the model, which announces it.
    if (store() && store()->isClockedIn())
        ticker_.start(untilNextSecond());
    else
        ticker_.stop();
}

std::chrono::milliseconds PunchScreen::untilNextSecond() const {
    const double worked = store() ? toTheMillisecond(store()->workedToday(now_)) : 0;
    const double left = std::floor(worked) + 1 - worked;
    return std::chrono::milliseconds(std::isfinite(left) ? qint64(std::round(left * 1000)) : 1000);
}

std::optional<std::chrono::milliseconds> PunchScreen::nextTick() const {
    if (!ticker_.isActive())
        return std::nullopt;
    return ticker_.intervalAsDuration();
}

} // namespace tallyworth::ui
