#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

namespace os {

// The one message of a run about the keyring (why sign-in cookies are not kept), for the
// app's windows as well as its log. Said from any thread; changed() is announced on the
// thread this object lives on (the main thread).
class KeyringMessage : public QObject {
    Q_OBJECT

public:
    static KeyringMessage& shared();

    // Empty while nothing was said.
    QString text() const;
    void say(const QString& text);

Q_SIGNALS:
    void changed();

private:
    KeyringMessage() = default;

    mutable QMutex mutex_;
    QString text_;
};

} // namespace os
