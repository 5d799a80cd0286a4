#pragma once

#include "wexfield/auth/secretstore.h"

#include "os/keychain/osstatus.h"

#include <QByteArray>

#include <exception>
#include <optional>

namespace wx {

// A SecretStore over the keychain: one generic-password item per key, under the
// store's service and, when given, its access group. It caches nothing and never logs.
class KeychainStore final : public SecretStore {
public:
    // The store's one failure: a keychain call answered a status it does not expect.
    // It passes through the kit unchanged.
    class KeychainError : public std::exception {
    public:
        enum class Case { unexpectedStatus };

        static KeychainError unexpectedStatus(os::OSStatus status) { return KeychainError(status); }

        Case kind() const { return Case::unexpectedStatus; }
        os::OSStatus status() const { return status_; }
        const char* what() const noexcept override { return what_.constData(); }

    private:
        explicit KeychainError(os::OSStatus status);
        os::OSStatus status_;
        QByteArray what_;
    };

    KeychainStore(QString service, std::optional<QString> accessGroup)
        : service(std::move(service)), accessGroup(std::move(accessGroup)) {}

    // Replaces by removing the old item, then adding the new one: after a failed add
    // the key has no item.
    void save(const QByteArray& data, const QString& key) override;
    std::optional<QByteArray> load(const QString& key) override;
    void delete_(const QString& key) override;

    QString service;
    std::optional<QString> accessGroup;
};

} // namespace wx
