/*
 * Tests the SecItem functions against the private Secret Service, one behaviour per test: round
 * trips of arbitrary bytes, lookups that miss, duplicate adds, access groups, deletion, a locked
 * keyring and malformed calls. Queries are built in layers. itemQuery sets the attributes that
 * match an item, writeQuery adds the value and accessibility an add needs, and copyData turns a
 * query into a read of one item's bytes. Each test skips through SecretServiceTest when the
 * private service is not running.
 */
#include "os/keychain/secitem.h"
#include "wxtest/secretservice.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace os;

namespace {

// With no access group the query matches items with or without one.
SecItemQuery itemQuery(const QString& service, const QString& account,
                       std::optional<QString> accessGroup = std::nullopt) {
    SecItemQuery query;
    query.service = service;
    query.account = account;
    query.accessGroup = std::move(accessGroup);
    return query;
}

// Adds the value and accessibility class; an add without a value is refused with errSecParam.
SecItemQuery writeQuery(SecItemQuery query, QByteArray data) {
    query.valueData = std::move(data);
    query.accessible = SecAttrAccessible::afterFirstUnlockThisDeviceOnly;
    return query;
}

// The status of a read and the bytes it returned.
struct Read {
    OSStatus status;
    std::optional<QByteArray> data;
};

// Asks for the bytes of one item; status is overwritten by the call, and data stays empty when
// nothing is read.
Read copyData(SecItemQuery query) {
    query.returnData = true;
    query.matchLimit = SecMatchLimit::one;
    Read read{errSecSuccess, std::nullopt};
    read.status = SecItemCopyMatching(query, &read.data);
    return read;
}

// The length is given explicitly because the data starts with a NUL that would otherwise end it.
const QByteArray binary("\x00\x01\xff{\"a\":1}\n\x7f", 12);

} // namespace

class SecItem : public wxtest::SecretServiceTest {};

TEST_F(SecItem, AddedBytesReadBackUnchangedIncludingNulAndNonTextBytes) {
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), binary)), errSecSuccess);
    const Read read = copyData(itemQuery(u"svc"_s, u"key"_s));
    EXPECT_EQ(read.status, errSecSuccess);
    EXPECT_EQ(read.data, binary);
}

TEST_F(SecItem, AMissingItemIsNotFoundAndReturnsNothing) {
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), "x")), errSecSuccess);
    // Changing either the account or the service misses the item.
    for (const SecItemQuery& query : {itemQuery(u"svc"_s, u"other"_s), itemQuery(u"other"_s, u"key"_s)}) {
        const Read read = copyData(query);
        EXPECT_EQ(read.status, errSecItemNotFound);
        EXPECT_FALSE(read.data);
        EXPECT_EQ(SecItemCopyMatching(query, nullptr), errSecItemNotFound);
    }
    // The item itself is still found, so the misses above come from the changed attributes.
    EXPECT_EQ(SecItemCopyMatching(itemQuery(u"svc"_s, u"key"_s), nullptr), errSecSuccess);
}

TEST_F(SecItem, AddRefusesAnItemWithTheSameAttributesAndKeepsTheFirst) {
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), "first")), errSecSuccess);
    // The second add is refused, and the first value stays.
    EXPECT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), "second")), errSecDuplicateItem);
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s)).data, QByteArray("first"));
}

TEST_F(SecItem, AccessGroupsKeepSeparateItemsAndAQueryWithoutOneMatchesAny) {
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), "plain")), errSecSuccess);
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s, u"group.a"_s), "grouped")), errSecSuccess);

    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s, u"group.a"_s)).data, QByteArray("grouped"));
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s, u"group.b"_s)).status, errSecItemNotFound);
    // An item stored without a group has no group attribute, not an empty one.
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s, u""_s)).status, errSecItemNotFound);
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s)).status, errSecSuccess);

    // Deleting with group.a removes only the grouped item; the plain one stays.
    EXPECT_EQ(SecItemDelete(itemQuery(u"svc"_s, u"key"_s, u"group.a"_s)), errSecSuccess);
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s)).data, QByteArray("plain"));
}

TEST_F(SecItem, DeleteRemovesEveryMatchingItemThenReportsNotFound) {
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), "plain")), errSecSuccess);
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s, u"group.a"_s), "grouped")), errSecSuccess);
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"kept"_s), "kept")), errSecSuccess);

    // A query with no group matches both the plain and the grouped item, so both go.
    EXPECT_EQ(SecItemDelete(itemQuery(u"svc"_s, u"key"_s)), errSecSuccess);
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s)).status, errSecItemNotFound);
    EXPECT_EQ(SecItemDelete(itemQuery(u"svc"_s, u"key"_s)), errSecItemNotFound);
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"kept"_s)).data, QByteArray("kept"));
}

TEST_F(SecItem, ALockedKeyringRefusesEveryCallThatNeedsItsItems) {
    ASSERT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"key"_s), "secret")), errSecSuccess);
    ASSERT_TRUE(wxtest::lockSecretService());

    EXPECT_EQ(SecItemAdd(writeQuery(itemQuery(u"svc"_s, u"new"_s), "x")), errSecInteractionNotAllowed);
    const Read read = copyData(itemQuery(u"svc"_s, u"key"_s));
    EXPECT_EQ(read.status, errSecInteractionNotAllowed);
    EXPECT_FALSE(read.data);
    EXPECT_EQ(SecItemDelete(itemQuery(u"svc"_s, u"key"_s)), errSecInteractionNotAllowed);
    // Deleting an item that does not exist reports not found even while locked.
    EXPECT_EQ(SecItemDelete(itemQuery(u"svc"_s, u"missing"_s)), errSecItemNotFound);
}

TEST_F(SecItem, MalformedCallsAreRefusedWithoutTouchingTheKeyring) {
    // An add with no value is malformed.
    EXPECT_EQ(SecItemAdd(itemQuery(u"svc"_s, u"key"_s)), errSecParam);
    SecItemQuery wantsData = itemQuery(u"svc"_s, u"key"_s);
    wantsData.returnData = true;
    // Asking for data with nowhere to put it is malformed.
    EXPECT_EQ(SecItemCopyMatching(wantsData, nullptr), errSecParam);
    // A delete that carries a value is malformed.
    EXPECT_EQ(SecItemDelete(writeQuery(itemQuery(u"svc"_s, u"key"_s), "x")), errSecParam);
    // None of the refused calls created an item.
    EXPECT_EQ(copyData(itemQuery(u"svc"_s, u"key"_s)).status, errSecItemNotFound);
}
