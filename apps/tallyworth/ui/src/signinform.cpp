#include "tallyworth/ui/signinform.h"

namespace tallyworth::ui {

SignInForm::SignInForm(QObject* parent) : QObject(parent) {}

void SignInForm::setStore(TimeStore* store) {
    const bool replaced = link_.reset(store, [this](TimeStore& model) {
        return QList{connect(&model, &TimeStore::isBusyChanged, this, &SignInForm::changed)};
    });
    if (!replaced)
        return;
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
    return !email_.isEmpty() && !password_.isEmpty() && store() && !store()->isBusy();
}

void SignInForm::submit() {
    if (email_.isEmpty() || password_.isEmpty() || !store())
        return;
    store()->startSignIn(email_, password_);
}

} // namespace tallyworth::ui
