/*
 * Fixture shared by the service tests: it starts a TestServer seeded with the demo user and a
 * second user, and wraps its send call in get and post helpers that attach a session cookie. Tests
 * get a cookie from server.signIn, pass it to these helpers, and read answers with json and error,
 * neither of which throws on a bad body. server must stay declared before demo and other, because
 * their initializers read server.users().
 */
#pragma once

#include "timeservice/testing/testserver.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::json;
using timeservice::SeedProject;
using timeservice::SeedUser;
using timeservice::testing::HeaderList;
using timeservice::testing::PlainReply;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

// A running stand-in service with the demo user and a second user, and plain calls to it.
class ServiceTest : public ::testing::Test {
protected:
    // A second user in another organization with one project, which the sign-in tests read back as
    // a manager; it is used to show that users see and use only their own data.
    static SeedUser secondUser() {
        return {u"Lee@Other.test"_s, u"other-pass-123"_s, u"Lee"_s, u"Other Org"_s, u"Lead"_s, true,
                {{u"OTH"_s, u"Other work"_s, u"active"_s}}};
    }

    TestServer server{{timeservice::testing::demoUser(), secondUser()}};
    const SeedUser demo = server.users()[0];
    const SeedUser other = server.users()[1];

    PlainReply get(const QString& path, const QByteArray& cookie = {}) const {
        return server.send("GET", path, {}, withCookie(cookie, {}));
    }
    PlainReply post(const QString& path, const QByteArray& body, const QByteArray& cookie = {},
                    const HeaderList& headers = {}) const {
        return server.send("POST", path, body, withCookie(cookie, headers));
    }
    // The id of one of a user's projects, as the service lists them.
    std::int64_t projectId(const QByteArray& cookie, std::size_t index = 0) const {
        // at() throws when the index is past the end of the list, so the test fails instead of
        // reading a null.
        return json(get(u"api/projects"_s, cookie))["projects"].at(index)["id"].get<std::int64_t>();
    }

    static Json json(const PlainReply& reply) {
        // With exceptions turned off, a body that is not JSON parses to a discarded value, so
        // callers can compare results without a try.
        return Json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
    }
    static QByteArray dump(const Json& value) { return QByteArray::fromStdString(value.dump()); }
    // The "error" text of an error answer.
    static std::string error(const PlainReply& reply) {
        const Json body = json(reply);
        // Falls back to a marker text, so a comparison with the expected message fails readably
        // when the answer has no error string.
        return body.is_object() && body.contains("error") && body["error"].is_string() ? body["error"].get<std::string>()
                                                                                         : "<no error text>";
    }

private:
    static HeaderList withCookie(const QByteArray& cookie, HeaderList headers) {
        // An empty cookie sends no Cookie header at all, which is how tests call while signed out.
        if (!cookie.isEmpty())
            headers.append({"Cookie", cookie});
        return headers;
    }
};
