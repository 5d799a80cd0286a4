#include "tallyworth/ui/signinform.h"

namespace tallyworth::ui {

SignInForm::SignInForm(QObject* parent) : QObject(parent) {}

void SignInForm::setStore(TimeStore* store) {
    if (store == m_store)
        return;
    disconnect(m_busyConnection);
    m_store = store;
    if (store)
        m_busyConnection = connect(store, &TimeStore::isBusyChanged, this, &SignInForm::changed);
    Q_EMIT storeChanged();
    Q_EMIT changed();
}

void SignInForm::setEmail(const QString& email) {
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignInForm::setPassword(const QString& password) {
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

bool SignInForm::canSubmit() const {
    return !m_email.isEmpty() && !m_password.isEmpty() && m_store && !m_store->isBusy();
}

void SignInForm::submit() {
    if (m_email.isEmpty() || m_password.isEmpty() || !m_store)
        return;
    m_store->startSignIn(m_email, m_password);
}

} // namespace tallyworth::ui
