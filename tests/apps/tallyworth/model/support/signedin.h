#pragma once

#include "modelworld.h"
#include "servicelog.h"

#include "timeservice/testing/testserver.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

namespace modeltest {

// A model signed in to a running stand-in service, with a task typed and the service's
// request log cleared.
class SignedIn : public ::testing::Test {
protected:
    SignedIn()
        : world(server.baseURL()) {}

    void SetUp() override {
        clearSharedCookies();
        tallyworth::TimeStore& model = world.open();
        wxtest::run(model.signIn(seeded().email, seeded().password));
        ASSERT_EQ(model.phase(), tallyworth::TimeStore::Phase::ready);
        model.setTask(QStringLiteral("Docs"));
        server.clearRequests();
    }

    const timeservice::SeedUser& seeded() const { return server.users().first(); }
    tallyworth::TimeStore& model() { return world.model(); }

    timeservice::testing::TestServer server;
    ModelWorld world;
};

} // namespace modeltest
