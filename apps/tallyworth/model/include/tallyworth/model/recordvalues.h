#pragma once

#include "tallyworth/api/timerecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tallyworth {

// The model's optional records as QML value types. A value type cannot be undefined, so
// `valid` tells whether the record is there; without it, texts read empty and the other
// fields as their defaults. Optional fields of a record read as undefined when absent.

// The signed-in user.
class TimeUserValue {
    Q_GADGET
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString org READ org CONSTANT)
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(bool isManager READ isManager CONSTANT)

public:
    TimeUserValue() = default;
    explicit TimeUserValue(std::optional<TimeUser> user)
        : user_(std::move(user)) {}

    bool valid() const { return user_.has_value(); }
    QString email() const { return user_ ? user_->email : QString(); }
    QString name() const { return user_ ? user_->name : QString(); }
    QString org() const { return user_ ? user_->org : QString(); }
    QString role() const { return user_ ? user_->role : QString(); }
    bool isManager() const { return user_ && user_->isManager; }

private:
    std::optional<TimeUser> user_;
};

// A punch of the service; its instants are Date values.
class ServerPunchValue {
    Q_GADGET
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(QString workDate READ workDate CONSTANT)
    Q_PROPERTY(QDateTime clockIn READ clockIn CONSTANT)
    Q_PROPERTY(QVariant clockOut READ clockOut CONSTANT)
    Q_PROPERTY(QVariant breakMinutes READ breakMinutes CONSTANT)
    Q_PROPERTY(QVariant totalMinutes READ totalMinutes CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QVariant projectId READ projectId CONSTANT)
    Q_PROPERTY(QVariant task READ task CONSTANT)

public:
    ServerPunchValue() = default;
    explicit ServerPunchValue(std::optional<ServerPunch> punch)
        : punch_(std::move(punch)) {}

    bool valid() const { return punch_.has_value(); }
    qint64 id() const { return punch_ ? punch_->id : 0; }
    QString workDate() const { return punch_ ? punch_->workDate : QString(); }
    QDateTime clockIn() const;
    QVariant clockOut() const;
    QVariant breakMinutes() const;
    QVariant totalMinutes() const;
    QString status() const { return punch_ ? punch_->status : QString(); }
    QVariant projectId() const;
    QVariant task() const;

private:
    std::optional<ServerPunch> punch_;
};

} // namespace tallyworth
