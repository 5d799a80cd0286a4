/*
 * Holds the sign-in fields for QML, checks them, and sends them to the model.
 */
#include "tallyworth/ui/signinform.h"

#include "tallyworth/model/errortext.h"
#include "tallyworth/ui/shownerror.h"

#include <QCoreApplication>

namespace tallyworth::ui {

SignInForm::SignInForm(QObject* parent) : QObject(parent) {}

void SignInForm::setStore(TimeStore* store) {
    const bool replaced = link_.reset(store, [this](TimeStore& model) {
        // Busy affects canSubmit, and the network state chooses the wording of an error that did
        // not reach the service.
        QList connections{connect(&model, &TimeStore::isBusyChanged, this, &SignInForm::changed)};
        for (auto signal : {&TimeStore::lastErrorChanged, &TimeStore::networkStateChanged})
            connections.append(connect(&model, signal, this, &SignInForm::errorTextChanged));
        return connections;
    });
    if (!replaced)
        return;
    Q_EMIT storeChanged();
    Q_EMIT changed();
    Q_EMIT errorTextChanged();
}

void SignInForm::setEmail(const QString& email) {
    // Unchanged text emits nothing, so a binding that writes back the same text does not loop.
    if (email == email_)
        return;
    email_ = email;
    Q_EMIT changed();
}

void SignInForm::setPassword(const QString& password) {
    if (password == password_)
        return;
    password_ = password;
    Q_EMIT changed();
}

bool SignInForm::canSubmit() const {
    return !email_.isEmpty() && !password_.isEmpty() && store() && !store()->isBusy();
}

QVariant SignInForm::errorText() const {
    // A sign-in that did not reach the service: offline without a network, else the
    // service out of reach.
    const bool online = store() && store()->isOnline();
    // Without a store, online is false, but shownError then gives undefined anyway.
    return shownError(store(), online ? QCoreApplication::translate(
                                            "SignInView", "The time service cannot be reached. Try again later.")
                                      : failureKindText(wx::WXError::offline()));
}

void SignInForm::submit() {
    if (email_.isEmpty() || password_.isEmpty() || !store())
        return;
    // Only the e-mail is trimmed. A password of blanks passes the emptiness check above and is
    // sent as typed.
    store()->startSignIn(email_.trimmed(), password_);
}

} // namespace tallyworth::ui
