#pragma once

#include "tallyworth/model/timestore.h"
#include "tallyworth/ui/storelink.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// The sign-in screen's own state: the typed e-mail and password, the rule for sending
// them, and the error text it shows. Texts count as filled in when they have any
// character (blanks too); the password reaches the model exactly as typed, the e-mail
// without the blanks around it.
class SignInForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallyworth::TimeStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    // Both texts filled in and no sign-in running: the Sign In button's enabled state.
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    // The model's error text, undefined for none. A sign-in that did not reach the service
    // says so: that the device is offline without a network, else that the service
    // cannot be reached.
    Q_PROPERTY(QVariant errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit SignInForm(QObject* parent = nullptr);

    TimeStore* store() const { return link_.store(); }
    void setStore(TimeStore* store);
    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString password() const { return password_; }
    void setPassword(const QString& password);
    bool canSubmit() const;
    QVariant errorText() const;

    // Starts a sign-in with both texts unless one is empty. Does not look at the busy
    // flag: Return in the password field may start a second sign-in.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void storeChanged();
    void changed();
    void errorTextChanged();

private:
    StoreLink link_;
    QString email_;
    QString password_;
};

} // namespace tallyworth::ui
