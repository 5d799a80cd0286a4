#include "os/keychain/secitem.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;
using namespace os;

// Points the process at a session bus that does not exist before anything connects.
class NoSecretService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wexfield-test-bus");
    }
};

TEST_F(NoSecretService, EveryCallReportsThatNoKeychainIsAvailable) {
    SecItemQuery query;
    query.service = u"svc"_s;
    query.account = u"key"_s;
    EXPECT_EQ(SecItemDelete(query), errSecNotAvailable);

    SecItemQuery read = query;
    read.returnData = true;
    std::optional<QByteArray> data;
    EXPECT_EQ(SecItemCopyMatching(read, &data), errSecNotAvailable);
    EXPECT_FALSE(data);

    SecItemQuery write = query;
    write.valueData = QByteArray("x");
    EXPECT_EQ(SecItemAdd(write), errSecNotAvailable);
}
