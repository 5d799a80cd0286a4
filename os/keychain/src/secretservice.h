#pragma once

#include "os/keychain/osstatus.h"

#include <optional>
#include <string>

// The Secret Service items behind the keychain calls. This header and its source speak
// only standard C++ so that glib's headers stay out of every Qt translation unit.
namespace os::secretservice {

// The attributes that name an item; an absent one matches any value.
struct ItemAttributes {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> accessGroup;
};

// Stores secret under attributes in the default keyring, unless an item with exactly
// these attributes is already there.
OSStatus addItem(const ItemAttributes& attributes, const std::string& label, const std::string& secret);
// The secret of the first matching item, into *secret when secret is not null.
OSStatus copyFirstItem(const ItemAttributes& attributes, std::string* secret);
// Removes every matching item.
OSStatus deleteItems(const ItemAttributes& attributes);

} // namespace os::secretservice
