#pragma once

#include "wexfield/core/textenum.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace wx::ui {

// Whether local changes have reached the server, as the sync badge shows it.
enum class SyncState { synced, pending, conflict, offline };

inline constexpr std::array allSyncStates{SyncState::synced, SyncState::pending,
                                          SyncState::conflict, SyncState::offline};

// What the badge draws for one state. Title and description are localised texts.
struct SyncBadgeAppearance {
    Q_GADGET
    QML_VALUE_TYPE(syncBadgeAppearance)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QString accessibilityDescription MEMBER accessibilityDescription CONSTANT)

public:
    QString title;
    QString symbol;
    QColor color;
    QString accessibilityDescription;
};

SyncBadgeAppearance appearance(SyncState state);

// QML's view of SyncState, which passes states as their raw texts ("pending").
class SyncStates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList allCases READ allCases CONSTANT)

public:
    static QStringList allCases();
    // The appearance of the state with that raw text; an empty one for any other text.
    Q_INVOKABLE static wx::ui::SyncBadgeAppearance appearance(const QString& rawText);
};

} // namespace wx::ui

template <> struct wx::TextEnumCases<wx::ui::SyncState> {
    static constexpr std::array cases{
        std::pair{wx::ui::SyncState::synced, std::string_view("synced")},
        std::pair{wx::ui::SyncState::pending, std::string_view("pending")},
        std::pair{wx::ui::SyncState::conflict, std::string_view("conflict")},
        std::pair{wx::ui::SyncState::offline, std::string_view("offline")},
    };
};
