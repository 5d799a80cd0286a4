/*
 * Exercises the keychain-backed store against a test secret service. It covers saving, reading
 * back, replacing and deleting values under a service name and an optional access group, and the
 * status errors thrown once the service is locked. Each test uses the fixture's store. hasItem
 * queries the keychain directly, so a test can check what was written without going through the
 * store. statusOf turns an expected KeychainError into its status.
 */
#include "wexfield/auth/keychainstore.h"

#include "os/keychain/secitem.h"
#include "wxtest/secretservice.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using wx::KeychainStore;

namespace {

// Whether the keychain holds an item under exactly these attributes' matches.
bool hasItem(const QString& service, const QString& key, std::optional<QString> accessGroup) {
    // The query matches on service, account and access group, and only the returned status is
    // used: success means a matching item exists.
    os::SecItemQuery query;
    query.service = service;
    query.account = key;
    query.accessGroup = std::move(accessGroup);
    return os::SecItemCopyMatching(query, nullptr) == os::errSecSuccess;
}

// Runs call and returns the status of the KeychainError it throws, also checking that the error is
// the unexpectedStatus case. If nothing is thrown the test fails and errSecSuccess is returned,
// which any expectation of a failure status then also rejects.
os::OSStatus statusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const KeychainStore::KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainStore::KeychainError::Case::unexpectedStatus);
        return error.status();
    }
    ADD_FAILURE() << "no KeychainError was thrown";
    return os::errSecSuccess;
}

} // namespace

class KeychainStoreTest : public wxtest::SecretServiceTest {
protected:
    KeychainStore store{u"dev.wexfield.tests"_s, std::nullopt};
};

TEST_F(KeychainStoreTest, ASavedValueLoadsBackAndASecondSaveReplacesIt) {
    store.save("first", u"token"_s);
    EXPECT_EQ(store.load(u"token"_s), QByteArray("first"));
    // The second value starts with a NUL byte and is built with its length of 7, so the store must
    // keep binary data whole rather than stop at the first zero byte.
    store.save(QByteArray("\0second", 7), u"token"_s);
    EXPECT_EQ(store.load(u"token"_s), QByteArray("\0second", 7));
    store.delete_(u"token"_s);
    // Checks the keychain directly, so a delete that only hid the item from load would still be
    // caught.
    EXPECT_FALSE(hasItem(store.service, u"token"_s, std::nullopt));
}

TEST_F(KeychainStoreTest, NothingStoredLoadsAsNoneAndDeletingItAgainIsNoError) {
    EXPECT_EQ(store.load(u"never"_s), std::nullopt);
    store.save("x", u"gone"_s);
    store.delete_(u"gone"_s);
    EXPECT_EQ(store.load(u"gone"_s), std::nullopt);
    // Deleting an absent key must not throw, whether it was deleted before or never saved.
    EXPECT_NO_THROW(store.delete_(u"gone"_s));
    EXPECT_NO_THROW(store.delete_(u"never"_s));
}

TEST_F(KeychainStoreTest, ServicesAndAccessGroupsScopeTheItems) {
    KeychainStore other(u"dev.wexfield.other"_s, std::nullopt);
    KeychainStore grouped(u"dev.wexfield.tests"_s, u"dev.wexfield.group"_s);
    store.save("mine", u"key"_s);
    other.save("theirs", u"key"_s);
    EXPECT_EQ(store.load(u"key"_s), QByteArray("mine"));
    EXPECT_EQ(other.load(u"key"_s), QByteArray("theirs"));
    // Same service but with a group: the ungrouped item is not visible through the grouped store.
    EXPECT_EQ(grouped.load(u"key"_s), std::nullopt);

    grouped.save("grouped", u"key"_s);
    EXPECT_TRUE(hasItem(grouped.service, u"key"_s, u"dev.wexfield.group"_s));
    // Without a group no group attribute is sent at all, not an empty one.
    EXPECT_FALSE(hasItem(store.service, u"key"_s, u""_s));
    EXPECT_EQ(grouped.load(u"key"_s), QByteArray("grouped"));
    other.delete_(u"key"_s);
    grouped.delete_(u"key"_s);
    // Deleting the other service's item and the grouped item leaves this service's ungrouped item
    // untouched.
    EXPECT_EQ(store.load(u"key"_s), QByteArray("mine"));
}

TEST_F(KeychainStoreTest, ARefusedAddThrowsItsStatusAndLeavesTheKeyEmpty) {
    // Locks the test secret service so that later keychain calls are refused. ASSERT stops the
    // test if locking fails, since the expectations below would then mean nothing.
    ASSERT_TRUE(wxtest::lockSecretService());
    EXPECT_EQ(statusOf([&] { store.save("x", u"key"_s); }), os::errSecInteractionNotAllowed);
    // The refused save left nothing behind, and reading an absent key is not an error even while
    // locked.
    EXPECT_EQ(store.load(u"key"_s), std::nullopt);
}

TEST_F(KeychainStoreTest, AnUnreadableItemThrowsTheStatusOfTheRead) {
    store.save("x", u"key"_s);
    ASSERT_TRUE(wxtest::lockSecretService());
    EXPECT_EQ(statusOf([&] { store.load(u"key"_s); }), os::errSecInteractionNotAllowed);
    // Unlike deleting an absent key, deleting an existing item is refused with the same status
    // while locked.
    EXPECT_EQ(statusOf([&] { store.delete_(u"key"_s); }), os::errSecInteractionNotAllowed);
    // The error text names the case and embeds the raw status number.
    EXPECT_STREQ(KeychainStore::KeychainError::unexpectedStatus(-25308).what(),
                 "KeychainError.unexpectedStatus(-25308)");
}
