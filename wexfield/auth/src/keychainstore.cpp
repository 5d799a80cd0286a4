/*
 * Maps the SecretStore calls onto keychain item calls. Each call builds a query from the store's
 * service, the key as account and the optional access group. check() turns any status outside the
 * accepted set into a KeychainError.
 */
#include "wexfield/auth/keychainstore.h"

#include "os/keychain/secitem.h"

#include <initializer_list>

namespace wx {
namespace {

// Returns when status is one of the accepted values. An empty list accepts nothing, so every
// status throws.
void check(os::OSStatus status, std::initializer_list<os::OSStatus> accepted) {
    for (os::OSStatus each : accepted)
        if (status == each)
            return;
    throw KeychainStore::KeychainError::unexpectedStatus(status);
}

// Every call starts from these attributes; no others are ever set but the ones that
// writing and reading add.
os::SecItemQuery baseQuery(const KeychainStore& store, const QString& key) {
    os::SecItemQuery query;
    query.secClass = os::SecClass::genericPassword;
    query.service = store.service;
    query.account = key;
    query.accessGroup = store.accessGroup;
    return query;
}

} // namespace

KeychainStore::KeychainError::KeychainError(os::OSStatus status)
    : status_(status), what_("KeychainError.unexpectedStatus(" + QByteArray::number(status) + ")") {}

void KeychainStore::save(const QByteArray& data, const QString& key) {
    // A missing old item is accepted, so saving under a new key works the same way as replacing an
    // existing one.
    check(os::SecItemDelete(baseQuery(*this, key)), {os::errSecSuccess, os::errSecItemNotFound});
    os::SecItemQuery write = baseQuery(*this, key);
    write.valueData = data;
    // The item stays readable after the first unlock since boot and does not move to other
    // devices.
    write.accessible = os::SecAttrAccessible::afterFirstUnlockThisDeviceOnly;
    check(os::SecItemAdd(write), {os::errSecSuccess});
}

std::optional<QByteArray> KeychainStore::load(const QString& key) {
    os::SecItemQuery read = baseQuery(*this, key);
    read.returnData = true;
    read.matchLimit = os::SecMatchLimit::one;
    std::optional<QByteArray> data;
    const os::OSStatus status = os::SecItemCopyMatching(read, &data);
    if (status == os::errSecItemNotFound)
        return std::nullopt;
    check(status, {os::errSecSuccess});
    return data;
}

void KeychainStore::delete_(const QString& key) {
    check(os::SecItemDelete(baseQuery(*this, key)), {os::errSecSuccess, os::errSecItemNotFound});
}

} // namespace wx
