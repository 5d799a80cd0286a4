#pragma once

#include "tallyworth/model/timestore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <stop_token>

namespace tallyworth::ui {

// A window's start-up check: runs the model's bootstrap() once, the first time `active`
// turns true (the window is first shown), and cancels it when this object goes first
// (the window closed).
class StartupCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallyworth::TimeStore* store MEMBER store_ NOTIFY storeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    explicit StartupCheck(QObject* parent = nullptr);
    ~StartupCheck() override;

    bool active() const { return active_; }
    void setActive(bool active);
    bool started() const { return started_; }

Q_SIGNALS:
    void storeChanged();
    void activeChanged();
    void startedChanged();

private:
    QPointer<TimeStore> store_;
    bool active_ = false;
    bool started_ = false;
    std::stop_source stop_;
};

} // namespace tallyworth::ui
