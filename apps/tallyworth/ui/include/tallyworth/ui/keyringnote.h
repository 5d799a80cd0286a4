#pragma once

#include "os/keychain/keyringmessage.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// What the keyring said this run (why sign-in cookies are not kept), for the screens'
// message areas; empty while it said nothing.
class KeyringNote : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit KeyringNote(QObject* parent = nullptr)
        : QObject(parent) {
        connect(&os::KeyringMessage::shared(), &os::KeyringMessage::changed, this,
                &KeyringNote::textChanged);
    }

    QString text() const { return os::KeyringMessage::shared().text(); }

Q_SIGNALS:
    void textChanged();
};

} // namespace tallyworth::ui
