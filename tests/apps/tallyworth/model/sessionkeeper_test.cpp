// Who is signed in, and the ticket that tells an operation whether its session still holds.
#include "testclient.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/servicelink.h"
#include "tallyworth/model/sessionkeeper.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/wxerror.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using tallyworth::SessionKeeper;
using tallyworth::SessionTicket;

namespace {

// A keeper whose service cannot be reached, on a defaults file that may hold a profile.
class SessionKeeperTest : public testing::Test {
protected:
    void cacheProfile(const QString& email) {
        defaults_.set(tallyworth::caches::encodeProfile({email, u"Ann"_s, u"Org"_s, u"staff"_s,
                                                          false}),
                      tallyworth::caches::profileKey);
    }

    static std::exception_ptr refusal() {
        return std::make_exception_ptr(wx::WXError::http(401, QByteArray(R"({"error":"Not signed in."})")));
    }

    QTemporaryDir folder_;
    os::UserDefaults defaults_{QDir(folder_.path()).filePath(u"defaults.conf"_s)};
    tallyworth::ServiceLink link_{modeltest::makeClient(modeltest::unreachableURL())};
    SessionKeeper keeper_{link_, defaults_};
};

TEST_F(SessionKeeperTest, ACachedUserIsSignedInAndOwnsPunchesByTheCaseFoldedEmail) {
    cacheProfile(u"Ann@X.Test"_s);
    keeper_.restore();
    EXPECT_TRUE(keeper_.isReady());
    EXPECT_EQ(keeper_.owner(), u"ann@x.test"_s);
}

TEST_F(SessionKeeperTest, ATicketHoldsOnlyWhileTheSamePersonOrStillNoOneIsSignedIn) {
    const SessionTicket nobody = keeper_.ticket();
    EXPECT_TRUE(nobody.stillCurrent());
    cacheProfile(u"ann@x.test"_s);
    keeper_.restore();
    EXPECT_FALSE(nobody.stillCurrent()) << "someone signed in since";

    const SessionTicket ann = keeper_.ticket();
    EXPECT_TRUE(ann.stillCurrent());
    keeper_.endIfRefused(ann, refusal()); // the service refused the session
    EXPECT_FALSE(ann.stillCurrent());
}

// One rule on every path: a 401 or the kit's unauthorized ends the session that sent the
// request, once; an answer to a session that has ended already ends nothing else.
TEST_F(SessionKeeperTest, ARefusalEndsOnlyTheSessionThatSentIt) {
    QSignalSpy ended(&keeper_, &SessionKeeper::ended);
    cacheProfile(u"ann@x.test"_s);
    keeper_.restore();
    const SessionTicket ann = keeper_.ticket();
    EXPECT_FALSE(keeper_.endIfRefused(ann, std::make_exception_ptr(wx::WXError::offline())));
    EXPECT_FALSE(keeper_.endIfRefused(ann, std::make_exception_ptr(wx::WXError::http(403, {}))));
    EXPECT_FALSE(keeper_.endIfRefused(ann, nullptr));
    EXPECT_TRUE(keeper_.isReady());
    EXPECT_EQ(ended.count(), 0);

    EXPECT_TRUE(keeper_.endIfRefused(ann, refusal()));
    EXPECT_FALSE(keeper_.isReady());
    EXPECT_EQ(keeper_.user(), std::nullopt);
    EXPECT_EQ(defaults_.data(tallyworth::caches::profileKey), std::nullopt);
    EXPECT_EQ(ended.count(), 1);

    // Bob signed in since: a late refusal of Ann's session leaves his alone.
    cacheProfile(u"bob@x.test"_s);
    keeper_.restore();
    EXPECT_TRUE(keeper_.endIfRefused(ann, std::make_exception_ptr(wx::WXError::unauthorized())));
    EXPECT_TRUE(keeper_.isReady());
    EXPECT_EQ(keeper_.owner(), u"bob@x.test"_s);

    // Ann is back in a new session: a refusal of a request her old one sent leaves it.
    cacheProfile(u"ann@x.test"_s);
    keeper_.restore();
    ASSERT_TRUE(ann.stillCurrent());
    EXPECT_TRUE(keeper_.endIfRefused(ann, refusal()));
    EXPECT_TRUE(keeper_.isReady());
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(SessionKeeperTest, SigningOutForgetsTheUserAndTheProfileEvenWithoutTheService) {
    cacheProfile(u"ann@x.test"_s);
    keeper_.restore();
    const SessionTicket ann = keeper_.ticket();
    wxtest::run(keeper_.signOut());
    EXPECT_FALSE(keeper_.isReady());
    EXPECT_EQ(keeper_.user(), std::nullopt);
    EXPECT_EQ(defaults_.data(tallyworth::caches::profileKey), std::nullopt);
    EXPECT_FALSE(ann.stillCurrent());
    EXPECT_TRUE(keeper_.ticket().stillCurrent());
    EXPECT_FALSE(link_.reachable());
}

TEST_F(SessionKeeperTest, AStartUpCheckThatCannotReachTheServiceKeepsTheCachedUserWorking) {
    cacheProfile(u"ann@x.test"_s);
    keeper_.restore();
    EXPECT_FALSE(wxtest::run(keeper_.check({})));
    EXPECT_TRUE(keeper_.isReady());
    EXPECT_EQ(keeper_.owner(), u"ann@x.test"_s);
}

} // namespace
