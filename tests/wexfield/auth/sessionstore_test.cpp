/*
 * Tests SessionStore over the test keychain. It covers persisting and restoring the session,
 * sign-in, sign-out and organisation switches with their events, and credential refresh through a
 * handler held at a Gate. FailingSecretStore passes calls on to the real keychain but can throw
 * per operation, which shows what changes in memory and what is announced when storage fails.
 * startRefresh launches a refreshCredentials call and records how it ends in an Outcome, and
 * failedWith and unauthorized classify the recorded exception. stored() reads the keychain item
 * directly, bypassing the store.
 */
#include "gate.h"
#include "sessionevents.h"

#include "wexfield/auth/keychainstore.h"
#include "wexfield/auth/sessionstore.h"

#include "wexfield/core/json/codingerror.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"
#include "wxtest/async.h"
#include "wxtest/secretservice.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>


using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using wx::AsyncStream;
using wx::KeychainStore;
using wx::Session;
using wx::SessionEvent;
using wx::SessionStore;
using wx::WXError;
using authtest::nextEvent;

namespace {

Session session(const QString& bearer = u"bearer-1"_s) {
    return {{u"u1"_s, u"ada@example.com"_s, u"Ada"_s},
            {{u"o1"_s, u"Acme"_s, u"acme"_s, {u"admin"_s}}, {u"o2"_s, u"Beta"_s, u"beta"_s, {}}},
            u"o1"_s,
            bearer,
            u"refresh-1"_s,
            std::nullopt};
}

// The real keychain, with failures switched on per operation.
class FailingSecretStore : public wx::SecretStore {
public:
    // Thrown instead of reaching the keychain; the tests expect it to pass through the store
    // unchanged.
    struct Failure : std::exception {};

    explicit FailingSecretStore(std::shared_ptr<KeychainStore> keychain) : keychain_(std::move(keychain)) {}

    void save(const QByteArray& data, const QString& key) override {
        failIf(failSave);
        keychain_->save(data, key);
    }
    std::optional<QByteArray> load(const QString& key) override {
        failIf(failLoad);
        return keychain_->load(key);
    }
    void delete_(const QString& key) override {
        failIf(failDelete);
        keychain_->delete_(key);
    }

    bool failSave = false;
    bool failLoad = false;
    bool failDelete = false;

private:
    static void failIf(bool fail) {
        if (fail)
            throw Failure();
    }
    std::shared_ptr<KeychainStore> keychain_;
};

// What one refreshCredentials() call ended with.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<void> refresh(std::shared_ptr<SessionStore> store, std::shared_ptr<Outcome> outcome) {
    try {
        co_await store->refreshCredentials();
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

std::shared_ptr<Outcome> startRefresh(const std::shared_ptr<SessionStore>& store) {
    auto outcome = std::make_shared<Outcome>();
    refresh(store, outcome);
    return outcome;
}

// Rethrows the recorded error and reports whether it is an E that passes check; an empty check
// accepts any E. No error, another type, or a failing check all give false.
template <class E> bool failedWith(const Outcome& outcome, const std::function<bool(const E&)>& check = {}) {
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    } catch (const E& error) {
        return !check || check(error);
    } catch (...) {
    }
    return false;
}

bool unauthorized(const Outcome& outcome) {
    return failedWith<WXError>(outcome, [](const WXError& e) { return e == WXError::unauthorized(); });
}

// The error the handler throws, so that joiners' errors can be told apart from the starter's
// unauthorized.
struct HandlerError : std::exception {};

} // namespace

class SessionStoreTest : public wxtest::SecretServiceTest {
protected:
    std::shared_ptr<KeychainStore> keychain = std::make_shared<KeychainStore>(u"dev.wexfield.tests"_s, std::nullopt);
    std::shared_ptr<FailingSecretStore> secrets = std::make_shared<FailingSecretStore>(keychain);
    authtest::Gate gate;
    int handlerCalls = 0;
    bool handlerFails = false;

    // Waits for the gate, then hands back the session with bearer "bearer-2".
    SessionStore::RefreshHandler gatedHandler() {
        return [this](Session current) -> QCoro::Task<Session> {
            ++handlerCalls;
            co_await qCoro(&gate, &authtest::Gate::opened);
            if (handlerFails)
                throw HandlerError();
            current.bearerToken = u"bearer-2"_s;
            co_return current;
        };
    }

    std::shared_ptr<SessionStore> store = SessionStore::create(secrets, gatedHandler());

    // Decodes the keychain item under the store's key, or gives none when the item is absent;
    // undecodable bytes make it throw.
    std::optional<Session> stored() const {
        const auto bytes = keychain->load(SessionStore::storageKey);
        if (!bytes)
            return std::nullopt;
        return wx::JSONCoding::decoder().decode<Session>(*bytes);
    }
};

TEST_F(SessionStoreTest, AFreshStoreHasNoSessionAndCannotRefresh) {
    auto events = store->events();
    EXPECT_FALSE(store->currentSession());
    // Without a session there is no bearer, and a refresh fails with WXError without calling the
    // handler.
    EXPECT_EQ(wxtest::run(store->currentBearer()), std::nullopt);
    EXPECT_THROW(wxtest::run(store->refreshCredentials()), WXError);
    EXPECT_EQ(handlerCalls, 0);
    // Even with a session, a store built without a handler refuses to refresh, with unauthorized.
    const auto withoutHandler = SessionStore::create(secrets);
    withoutHandler->signIn(session());
    try {
        wxtest::run(withoutHandler->refreshCredentials());
        ADD_FAILURE() << "a store without a refresh handler refreshed";
    } catch (const WXError& error) {
        EXPECT_EQ(error, WXError::unauthorized());
    }
    store->signOut();
    // signOut's event is the first on the stream, so refreshing without a session announced
    // nothing.
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

TEST_F(SessionStoreTest, ASignedInSessionIsRestoredByTheNextStoreOverTheSameKeychain) {
    EXPECT_EQ(store->bootstrap(), std::nullopt);
    store->signIn(session());
    EXPECT_EQ(stored(), session());
    // A new store over a new KeychainStore of the same service reads the item that signIn wrote.
    const auto restarted = SessionStore::create(std::make_shared<KeychainStore>(u"dev.wexfield.tests"_s, std::nullopt));
    EXPECT_EQ(restarted->bootstrap(), session());
    EXPECT_EQ(restarted->currentSession(), session());
    // Reading the token leaves it in the session.
    EXPECT_EQ(wxtest::run(restarted->currentBearer()), u"bearer-1"_s);
    EXPECT_EQ(wxtest::run(restarted->currentBearer()), u"bearer-1"_s);
    EXPECT_EQ(restarted->currentSession(), session());
}

TEST_F(SessionStoreTest, BootstrapOverNothingKeepsTheSessionHeld) {
    store->signIn(session());
    // With no stored item, bootstrap returns the session already held instead of clearing it.
    keychain->delete_(SessionStore::storageKey);
    EXPECT_EQ(store->bootstrap(), session());
}

TEST_F(SessionStoreTest, StoredBytesThatAreNoSessionFailBootstrapAndStayStored) {
    keychain->save(R"({"user":{}})", SessionStore::storageKey);
    // For undecodable bytes, bootstrap throws the decoding error, sets no session and does not
    // delete the item.
    EXPECT_THROW(store->bootstrap(), wx::json::DecodingError);
    EXPECT_FALSE(store->currentSession());
    EXPECT_EQ(keychain->load(SessionStore::storageKey), QByteArray(R"({"user":{}})"));
}

TEST_F(SessionStoreTest, SignInReplacesTheSessionAndAnnouncesOnlySignedIn) {
    store->signIn(session());
    // Subscribing after the first sign-in means the next event comes from the replacement: signing
    // in over a session announces signedIn, with no signedOut before it.
    auto events = store->events();
    store->signIn(session(u"other"_s));
    EXPECT_EQ(store->currentSession(), session(u"other"_s));
    EXPECT_EQ(stored(), session(u"other"_s));
    EXPECT_EQ(nextEvent(events), SessionEvent::signedIn());
    store->signOut();
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

TEST_F(SessionStoreTest, SignOutRemovesTheStoredItemEvenWithoutASession) {
    auto events = store->events();
    // An item written behind the store's back, with no session held, is still deleted and
    // signedOut is still announced.
    keychain->save("left over", SessionStore::storageKey);
    store->signOut();
    EXPECT_EQ(keychain->load(SessionStore::storageKey), std::nullopt);
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

TEST_F(SessionStoreTest, SwitchingToAKnownOrganisationStoresTheSessionAndAnnouncesIt) {
    store->signIn(session());
    auto events = store->events();
    store->switchOrg(u"o2"_s);
    EXPECT_EQ(store->currentSession()->activeOrgId, u"o2"_s);
    EXPECT_EQ(stored()->activeOrgId, u"o2"_s);
    EXPECT_EQ(nextEvent(events), SessionEvent::orgChanged(u"o2"_s));

    // The organisation that is already active is stored and announced again.
    keychain->delete_(SessionStore::storageKey);
    // The item was deleted, so finding it again shows that the repeat switch saves rather than
    // skipping an unchanged session.
    store->switchOrg(u"o2"_s);
    EXPECT_EQ(stored()->activeOrgId, u"o2"_s);
    EXPECT_EQ(nextEvent(events), SessionEvent::orgChanged(u"o2"_s));
}

TEST_F(SessionStoreTest, SwitchingToAnUnknownOrganisationChangesNothing) {
    auto events = store->events();
    const auto expectUnknown = [&](const QString& id) {
        try {
            store->switchOrg(id);
            ADD_FAILURE() << "switched to " << id.toStdString();
        } catch (const WXError& error) {
            EXPECT_EQ(error, WXError::badRequest(u"Unknown org "_s + id));
        }
    };
    // With no session, every id is unknown.
    expectUnknown(u"o1"_s); // no session yet
    store->signIn(session());
    EXPECT_EQ(nextEvent(events), SessionEvent::signedIn());
    // Ids match case-sensitively, so O1 is not o1.
    expectUnknown(u"O1"_s);
    expectUnknown(u"missing"_s);
    // Failed switches leave the session as it was signed in and announce nothing, so the next
    // event is signedOut.
    EXPECT_EQ(store->currentSession(), session());
    store->signOut();
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

TEST_F(SessionStoreTest, EverySubscriberSeesEachLaterEventOnceAndInOrder) {
    auto first = store->events();
    store->signIn(session());
    auto second = store->events();
    {
        // A stream dropped at once must not block the events or disturb the other streams.
        auto stopped = store->events();
    }
    store->switchOrg(u"o2"_s);
    store->signOut();
    // Each stream sees only the events after it subscribed: first sees all three, while second
    // misses signedIn.
    for (const SessionEvent& expected :
         {SessionEvent::signedIn(), SessionEvent::orgChanged(u"o2"_s), SessionEvent::signedOut()})
        EXPECT_EQ(nextEvent(first), expected);
    for (const SessionEvent& expected : {SessionEvent::orgChanged(u"o2"_s), SessionEvent::signedOut()})
        EXPECT_EQ(nextEvent(second), expected);
}

TEST_F(SessionStoreTest, ConcurrentRefreshesRunTheHandlerOnceAndAllSucceed) {
    store->signIn(session());
    auto events = store->events();
    // The first call is expected to have entered the handler by the time startRefresh returns, and
    // the next two join it rather than run it again.
    const auto calls = {startRefresh(store), startRefresh(store), startRefresh(store)};
    EXPECT_EQ(handlerCalls, 1);
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return std::ranges::all_of(calls, [](auto& c) { return c->done; }); }));
    for (const auto& call : calls)
        EXPECT_FALSE(call->error);
    EXPECT_EQ(handlerCalls, 1);
    // The refreshed session is both held in memory and stored.
    EXPECT_EQ(wxtest::run(store->currentBearer()), u"bearer-2"_s);
    EXPECT_EQ(stored()->bearerToken, u"bearer-2"_s);

    // A finished refresh is not reused.
    const auto again = startRefresh(store);
    EXPECT_EQ(handlerCalls, 2);
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return again->done; }));
    store->signOut();
    // The successful refreshes announced nothing, so signedOut is the first event.
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

TEST_F(SessionStoreTest, AFailedRefreshGivesTheStarterUnauthorizedAndTheJoinersItsError) {
    store->signIn(session());
    auto events = store->events();
    handlerFails = true;
    const auto starter = startRefresh(store);
    // The joiners start while the starter waits at the gate.
    const auto joiners = {startRefresh(store), startRefresh(store)};
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return starter->done && std::ranges::all_of(joiners, [](auto& c) { return c->done; }); }));
    EXPECT_EQ(handlerCalls, 1);
    // The starter's failure is turned into unauthorized, while each joiner receives the handler's
    // own error.
    EXPECT_TRUE(unauthorized(*starter));
    for (const auto& joiner : joiners)
        EXPECT_TRUE(failedWith<HandlerError>(*joiner));
    EXPECT_EQ(nextEvent(events), SessionEvent::expired());
    // The session and its stored copy stay.
    EXPECT_EQ(store->currentSession(), session());
    EXPECT_EQ(stored(), session());
    store->signOut();
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

TEST_F(SessionStoreTest, ARefreshWhoseResultCannotBeStoredFailsButKeepsItInMemory) {
    store->signIn(session());
    auto events = store->events();
    secrets->failSave = true;
    // Saving the refreshed session throws, so the refresh fails like a handler failure:
    // unauthorized for the starter, the store's Failure for the joiner, and expired announced.
    const auto starter = startRefresh(store);
    const auto joiner = startRefresh(store);
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return starter->done && joiner->done; }));
    EXPECT_TRUE(unauthorized(*starter));
    EXPECT_TRUE(failedWith<FailingSecretStore::Failure>(*joiner));
    EXPECT_EQ(nextEvent(events), SessionEvent::expired());
    // The new token is held in memory while the keychain still has the old one.
    EXPECT_EQ(wxtest::run(store->currentBearer()), u"bearer-2"_s);
    EXPECT_EQ(stored()->bearerToken, u"bearer-1"_s);
}

TEST_F(SessionStoreTest, ARefreshThatEndsAfterSignOutDoesNotBringTheSessionBack) {
    store->signIn(session());
    const auto refresh = startRefresh(store);
    // Signs out while the handler waits. The refresh then ends without error and restores the
    // session neither in memory nor in the keychain.
    store->signOut();
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return refresh->done; }));
    EXPECT_FALSE(refresh->error);
    EXPECT_FALSE(store->currentSession());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionStoreTest, ARefreshThatEndsAfterAnotherUserSignedInLeavesTheirSession) {
    store->signIn(session());
    const auto refresh = startRefresh(store);
    Session other = session(u"bearer-of-grace"_s);
    other.user = {u"u2"_s, u"grace@example.com"_s, u"Grace"_s};
    // A different user signs in while the old refresh is held, and its result must not overwrite
    // the new session.
    store->signIn(other);
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return refresh->done; }));
    EXPECT_EQ(store->currentSession(), other);
    EXPECT_EQ(stored(), other);
}

TEST_F(SessionStoreTest, StoreFailuresPassThroughAndAnnounceNothing) {
    auto events = store->events();
    secrets->failSave = true;
    // The session is set in memory before the save throws, and no signedIn is announced.
    EXPECT_THROW(store->signIn(session()), FailingSecretStore::Failure);
    EXPECT_EQ(store->currentSession(), session());
    EXPECT_EQ(stored(), std::nullopt);

    // switchOrg likewise changes the active organisation in memory even though the save fails.
    EXPECT_THROW(store->switchOrg(u"o2"_s), FailingSecretStore::Failure);
    EXPECT_EQ(store->currentSession()->activeOrgId, u"o2"_s);

    secrets->failSave = false;
    store->signIn(session());
    // This signedIn is the first event on the stream, so the failed calls before it announced
    // nothing.
    EXPECT_EQ(nextEvent(events), SessionEvent::signedIn());

    secrets->failLoad = true;
    // A failing load throws and leaves the held session in place.
    EXPECT_THROW(store->bootstrap(), FailingSecretStore::Failure);
    EXPECT_EQ(store->currentSession(), session());

    secrets->failDelete = true;
    // A failing delete throws after the session in memory has been cleared, and the keychain still
    // holds the item.
    EXPECT_THROW(store->signOut(), FailingSecretStore::Failure);
    EXPECT_FALSE(store->currentSession());
    EXPECT_EQ(stored(), session());

    secrets->failDelete = false;
    store->signOut();
    // signedOut follows directly after signedIn, so the failed signOut announced nothing.
    EXPECT_EQ(nextEvent(events), SessionEvent::signedOut());
}

