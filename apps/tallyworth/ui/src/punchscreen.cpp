#include "tallyworth/ui/punchscreen.h"

#include "tallyworth/ui/punchformat.h"

#include "wexfield/ui/syncstate.h"

#include <QCoreApplication>
#include <QLocale>

#include <utility>

namespace tallyworth::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// The punch screen's own localisation context, shared with its QML.
QString screenText(const char* text) { return QCoreApplication::translate("PunchHome", text); }

} // namespace

PunchScreen::PunchScreen(QObject* parent) : QObject(parent) {}

void PunchScreen::setStore(TimeStore* store) {
    if (store == m_store)
        return;
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_store = store;
    if (store) {
        const std::pair<void (TimeStore::*)(), void (PunchScreen::*)()> forwards[] = {
            {&TimeStore::networkStateChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::queuedCountChanged, &PunchScreen::syncStateChanged},
            {&TimeStore::queuedCountChanged, &PunchScreen::queuedNoteChanged},
            {&TimeStore::dayMinutesChanged, &PunchScreen::bookedTotalChanged},
            {&TimeStore::openPunchChanged, &PunchScreen::openPunchChanged},
            {&TimeStore::projectsChanged, &PunchScreen::projectEntriesChanged},
            {&TimeStore::projectsChanged, &PunchScreen::projectEntryChanged},
            {&TimeStore::selectedProjectIDChanged, &PunchScreen::projectEntryChanged},
        };
        for (const auto& [from, to] : forwards)
            m_connections.append(connect(store, from, this, to));
        m_connections.append(connect(store, &TimeStore::workedTodayChanged, this, &PunchScreen::tick));
    }
    Q_EMIT storeChanged();
    for (auto changed : {&PunchScreen::syncStateChanged, &PunchScreen::queuedNoteChanged,
                         &PunchScreen::bookedTotalChanged, &PunchScreen::openPunchChanged,
                         &PunchScreen::projectEntriesChanged, &PunchScreen::projectEntryChanged})
        Q_EMIT(this->*changed)();
    tick();
}

QString PunchScreen::syncState() const {
    using wx::ui::SyncState;
    if (!m_store)
        return wx::rawText(SyncState::synced);
    if (!m_store->isOnline())
        return wx::rawText(SyncState::offline);
    return wx::rawText(m_store->queuedCount() > 0 ? SyncState::pending : SyncState::synced);
}

QString PunchScreen::queuedNote() const {
    const qint64 count = m_store ? m_store->queuedCount() : 0;
    return screenText("%1 punch%2 waiting to sync").arg(count).arg(count == 1 ? QString() : u"es"_s);
}

QString PunchScreen::bookedTotal() const {
    return bookedTotalText(m_store ? m_store->dayMinutes() : 0);
}

QVariant PunchScreen::openPunchTask() const {
    if (!m_store || !m_store->openPunch() || !m_store->openPunch()->task)
        return {};
    return *m_store->openPunch()->task;
}

QString PunchScreen::openPunchSince() const {
    if (!m_store || !m_store->openPunch())
        return {};
    const auto clockIn = QDateTime::fromMSecsSinceEpoch(qint64(m_store->openPunch()->clockIn * 1000));
    return screenText("Since %1").arg(QLocale().toString(clockIn.toLocalTime().time(), QLocale::ShortFormat));
}

QStringList PunchScreen::projectEntries() const {
    QStringList entries{screenText("Select project")};
    if (m_store)
        for (const TimeProject& project : m_store->projects())
            entries.append(project.name);
    return entries;
}

int PunchScreen::projectEntry() const {
    if (!m_store || !m_store->selectedProjectID())
        return 0;
    const auto& projects = m_store->projects();
    for (qsizetype i = 0; i < projects.size(); ++i)
        if (projects[i].id == *m_store->selectedProjectID())
            return int(i) + 1;
    return -1;
}

void PunchScreen::setProjectEntry(int entry) {
    if (!m_store || entry < 0 || entry > m_store->projects().size())
        return;
    m_store->setSelectedProjectID(entry == 0 ? std::nullopt
                                             : std::optional<qint64>(m_store->projects()[entry - 1].id));
}

QString PunchScreen::workedString(const QDateTime& now) const {
    return workedClockText(m_store ? m_store->workedToday(now) : 0);
}

void PunchScreen::tick() {
    m_now = QDateTime::currentDateTime();
    Q_EMIT workedClockChanged();
}

} // namespace tallyworth::ui
