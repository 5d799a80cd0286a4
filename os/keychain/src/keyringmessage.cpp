/*
 * Holds the process's single message under a mutex, so say and text may be called from any thread.
 * say posts changed() to the object's thread, which shared() sets to the application's thread when
 * an application exists.
 */
#include "os/keychain/keyringmessage.h"

#include <QCoreApplication>

namespace os {

KeyringMessage& KeyringMessage::shared() {
    static KeyringMessage* const instance = [] {
        auto* message = new KeyringMessage;
        // Announced on the main thread, whichever thread asks first.
        if (QCoreApplication* application = QCoreApplication::instance())
            message->moveToThread(application->thread());
        return message;
    }();
    return *instance;
}

QString KeyringMessage::text() const {
    const QMutexLocker lock(&mutex_);
    return text_;
}

void KeyringMessage::say(const QString& text) {
    {
        const QMutexLocker lock(&mutex_);
        text_ = text;
    }
    QMetaObject::invokeMethod(this, &KeyringMessage::changed, Qt::AutoConnection);
}

} // namespace os
