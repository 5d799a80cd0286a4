#pragma once

#include <cstdint>

// Result codes of the keychain calls. The values are the long-established keychain
// status codes, so that a status reads the same in logs and tests everywhere.
namespace os {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUserCanceled = -128;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecInternalComponent = -2070;
// No Secret Service could be reached (no session bus, or no service on it).
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecDuplicateItem = -25299;
// The service runs but has no default keyring (collection) to add an item to.
inline constexpr OSStatus errSecNoDefaultKeychain = -25307;
inline constexpr OSStatus errSecItemNotFound = -25300;
// The keyring is locked and could not be unlocked without asking the user.
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
// The service answered something that is not a valid reply.
inline constexpr OSStatus errSecDecode = -26275;

} // namespace os
