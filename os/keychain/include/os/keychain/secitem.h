#pragma once

#include "os/keychain/osstatus.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The keychain's item calls, kept in the Secret Service of the user's session. One
// generic-password item holds bytes under the attributes service, account and, when
// given, access group. Absent attributes are not sent: a query without one matches
// items whatever their value of it.
namespace os {

enum class SecClass { genericPassword };
// Secret Service keyrings are unlocked with the session and never leave the machine,
// which is what this class of accessibility asks for.
enum class SecAttrAccessible { afterFirstUnlockThisDeviceOnly };
enum class SecMatchLimit { one };

// The attributes of one keychain call.
struct SecItemQuery {
    SecClass secClass = SecClass::genericPassword;
    std::optional<QString> service;
    std::optional<QString> account;
    std::optional<QString> accessGroup;
    // Writing.
    std::optional<QByteArray> valueData;
    std::optional<SecAttrAccessible> accessible;
    // Reading.
    bool returnData = false;
    std::optional<SecMatchLimit> matchLimit;
};

// Adds an item with attributes and valueData. errSecDuplicateItem when an item with
// exactly the same service, account and access group exists.
OSStatus SecItemAdd(const SecItemQuery& attributes);

// Finds the first item that matches query. With returnData, result receives its bytes;
// result may be null when the bytes are not wanted.
OSStatus SecItemCopyMatching(const SecItemQuery& query, std::optional<QByteArray>* result);

// Removes every item that matches query. errSecItemNotFound when none does.
OSStatus SecItemDelete(const SecItemQuery& query);

} // namespace os
