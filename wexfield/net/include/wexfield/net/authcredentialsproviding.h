#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace wx {

// The source of the bearer token and of fresh credentials after a 401. The HTTP client
// asks currentBearer() on every build of a request that requires authentication and
// refreshCredentials() at most once per call; calls may overlap, so an implementation
// that should refresh once for many callers joins them itself.
class AuthCredentialsProviding {
public:
    virtual ~AuthCredentialsProviding() = default;

    // The token to send now, or none. Does not throw.
    virtual QCoro::Task<std::optional<QString>> currentBearer() = 0;
    // Returning means the next currentBearer() gives the fresh token; throwing means no
    // fresh credentials could be had.
    virtual QCoro::Task<void> refreshCredentials() = 0;
};

} // namespace wx
