#include "tallyworth/ui/signinform.h"

namespace tallyworth::ui {

SignInForm::SignInForm(QObject* parent) : QObject(parent) {}

void SignInForm::setStore(TimeStore* store) {
    if (store == store_)
        return;
    disconnect(busyConnection_);
    store_ = store;
    if (store)
        busyConnection_ = connect(store, &TimeStore::isBusyChanged, this, &SignInForm::changed);
    Q_EMIT storeChanged();
    Q_EMIT changed();
}

void SignInForm::setEmail(const QString& email) {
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
    return !email_.isEmpty() && !password_.isEmpty() && store_ && !store_->isBusy();
}

void SignInForm::submit() {
    if (email_.isEmpty() || password_.isEmpty() || !store_)
        return;
    store_->startSignIn(email_, password_);
}

} // namespace tallyworth::ui
