#include "tallyworth/ui/punchscreen.h"

#include "tallyworth/ui/punchformat.h"

#include "wexfield/ui/syncstate.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

#include <utility>

namespace tallyworth::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// The punch screen's own localisation context, shared with its QML.
QString screenText(const char* text) { return QCoreApplication::translate("PunchHome", text); }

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
    if (store == store_)
        return;
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store) {
        const std::pair<void (TimeStore::*)(), void (PunchScreen::*)()> forwards[] = {
            {&TimeStore::networkStateChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::serviceReachableChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::queuedCountChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::queuedCountChanged, &PunchScreen::queuedNoteChanged},
            {&TimeStore::refusedCountChanged, &PunchScreen::refusedNoteChanged},
            {&TimeStore::dayMinutesChanged, &PunchScreen::bookedTotalChanged},
            {&TimeStore::openPunchChanged, &PunchScreen::openPunchChanged},
        };
        for (const auto& [from, to] : forwards)
            connections_.append(connect(store, from, this, to));
        connections_.append(connect(store, &TimeStore::workedTodayChanged, this, &PunchScreen::tick));
        connections_.append(connect(store, &TimeStore::isClockedInChanged, this, &PunchScreen::tick));
    }
    Q_EMIT storeChanged();
    for (auto changed : {&PunchScreen::syncStateChanged, &PunchScreen::queuedNoteChanged, &PunchScreen::refusedNoteChanged,
                         &PunchScreen::bookedTotalChanged, &PunchScreen::openPunchChanged})
        Q_EMIT(this->*changed)();
    tick();
}

QString PunchScreen::syncState() const {
    using wx::ui::SyncState;
    if (!store_)
        return wx::rawText(SyncState::synced);
    // A service that did not answer the last exchange leaves nothing known to be synced.
    if (!store_->isOnline() || !store_->serviceReachable())
        return wx::rawText(SyncState::offline);
    return wx::rawText(store_->queuedCount() > 0 ? SyncState::pending : SyncState::synced);
}

QString PunchScreen::queuedNote() const {
    const qint64 count = store_ ? store_->queuedCount() : 0;
    return screenText("%1 punch%2 waiting to sync").arg(count).arg(count == 1 ? QString() : u"es"_s);
}

QString PunchScreen::refusedNote() const {
    const qint64 count = store_ ? store_->refusedCount() : 0;
    return screenText("%1 punch%2 refused by the time service").arg(count).arg(count == 1 ? QString() : u"es"_s);
}

QString PunchScreen::bookedTotal() const {
    return bookedTotalText(store_ ? store_->dayMinutes() : 0);
}

QString PunchScreen::openPunchSince() const {
    if (!store_ || !store_->openPunch())
        return {};
    const auto clockIn = QDateTime::fromMSecsSinceEpoch(qint64(store_->openPunch()->clockIn * 1000));
    return screenText("Since %1").arg(QLocale().toString(clockIn.toLocalTime().time(), QLocale::ShortFormat));
}

QString PunchScreen::workedString(const QDateTime& now) const {
    return workedClockText(store_ ? toTheMillisecond(store_->workedToday(now)) : 0);
}

void PunchScreen::tick() {
    now_ = clock_();
    Q_EMIT workedClockChanged();
    // Clocked out, the worked time changes only with the model, which announces it.
    if (store_ && store_->isClockedIn())
        ticker_.start(untilNextSecond());
    else
        ticker_.stop();
}

std::chrono::milliseconds PunchScreen::untilNextSecond() const {
    const double worked = store_ ? toTheMillisecond(store_->workedToday(now_)) : 0;
    const double left = std::floor(worked) + 1 - worked;
    return std::chrono::milliseconds(std::isfinite(left) ? qint64(std::round(left * 1000)) : 1000);
}

std::optional<std::chrono::milliseconds> PunchScreen::nextTick() const {
    if (!ticker_.isActive())
        return std::nullopt;
    return ticker_.intervalAsDuration();
}

} // namespace tallyworth::ui
