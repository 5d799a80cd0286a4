/*
 * Maps each sync state to its badge: a localised title and description, a symbol name that
 * WXSymbols resolves, and a colour from WXSystemColors. The QML singleton converts between raw
 * texts and states through the TextEnum helpers, so QML deals only in strings.
 */
#include "wexfield/ui/syncstate.h"

#include "wexfield/ui/wxsystemcolors.h"

#include <QCoreApplication>

namespace wx::ui {

using namespace Qt::Literals::StringLiterals;

SyncBadgeAppearance appearance(SyncState state) {
    // QT_TRANSLATE_NOOP only marks each literal for extraction under the SyncBadge context. This
    // lambda translates it when called, so the text follows whatever translator is installed at
    // that moment.
    const auto text = [](const char* english) {
        return QCoreApplication::translate("SyncBadge", english);
    };
    switch (state) {
    case SyncState::synced:
        return {text(QT_TRANSLATE_NOOP("SyncBadge", "Synced")), u"checkmark.icloud"_s,
                WXSystemColors::green(), text(QT_TRANSLATE_NOOP("SyncBadge", "All changes synced"))};
    case SyncState::pending:
        return {text(QT_TRANSLATE_NOOP("SyncBadge", "Pending")), u"arrow.triangle.2.circlepath"_s,
                WXSystemColors::orange(),
                text(QT_TRANSLATE_NOOP("SyncBadge", "Changes waiting to sync"))};
    case SyncState::conflict:
        return {text(QT_TRANSLATE_NOOP("SyncBadge", "Conflict")), u"exclamationmark.triangle"_s,
                WXSystemColors::red(),
                text(QT_TRANSLATE_NOOP("SyncBadge", "Sync conflict needs attention"))};
    case SyncState::offline:
        return {text(QT_TRANSLATE_NOOP("SyncBadge", "Offline")), u"icloud.slash"_s,
                WXSystemColors::secondary(),
                text(QT_TRANSLATE_NOOP("SyncBadge", "Offline, changes will sync when reconnected"))};
    }
    // Reached only for a value outside the enum, such as a cast integer, and gives an appearance
    // with empty texts and an invalid colour.
    return {};
}

QStringList SyncStates::allCases() {
    QStringList texts;
    // Follows allSyncStates, so the list reads synced, pending, conflict, offline.
    for (SyncState state : allSyncStates)
        texts.append(rawText(state));
    return texts;
}

SyncBadgeAppearance SyncStates::appearance(const QString& rawText) {
    if (const auto state = fromRawText<SyncState>(rawText))
        return wx::ui::appearance(*state);
    // Any text that fromRawText does not recognise lands here and gets the empty appearance.
    return {};
}

} // namespace wx::ui
