/*
 * Fixture for session tests: each test gets a fresh cookie storage, a session bound to it, and a
 * LoopbackServer with no script. The helpers build requests aimed at the server, run a load to
 * completion, and cast the response to HTTP. Another helper extracts the URLError code that a load
 * fails with.
 */
#pragma once

#include "loopbackserver.h"
#include "wxtest/async.h"

#include "os/urlloading/httpurlresponse.h"
#include "os/urlloading/urlerror.h"
#include "os/urlloading/urlsession.h"

#include <gtest/gtest.h>

// A session with its own cookie storage, and a scripted server on loopback.
class SessionFixture : public ::testing::Test {
protected:
    os::HTTPCookieStorage cookies;
    // Declared after cookies, so the storage already exists when the session is constructed from
    // it.
    os::URLSession session{cookies};
    wxtest::LoopbackServer server;

    os::URLRequest request(const QString& path, const QString& method = QStringLiteral("GET")) const {
        os::URLRequest r;
        r.url = server.url(path);
        r.httpMethod = method;
        return r;
    }

    os::URLSession::DataResult load(os::URLRequest r, std::stop_token token = {}) {
        return wxtest::run(session.data(std::move(r), std::move(token)));
    }

    static const os::HTTPURLResponse& http(const os::URLSession::DataResult& result) {
        const auto* response = dynamic_cast<const os::HTTPURLResponse*>(result.response.get());
        if (!response)
            throw std::runtime_error("not an HTTP response");
        return *response;
    }

    // The code of the URLError that loading fails with.
    static os::URLError::Code failureOf(QCoro::Task<os::URLSession::DataResult> loading) {
        // Only URLError is caught; any other exception propagates out of the test.
        try {
            wxtest::run(std::move(loading));
        } catch (const os::URLError& error) {
            return error.code();
        }
        ADD_FAILURE() << "loading did not fail";
        return os::URLError::Code::unknown;
    }
};
