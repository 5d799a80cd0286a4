#pragma once

#include "wexfield/core/wxerror.h"

#include "os/webauth/aswebauthenticationsession.h"

#include <QUrl>

#include <optional>
#include <variant>

namespace wx::detail {

// What the caller of AuthWebFlow::start gets for what the session reported: the
// callback URL whenever there is one, cancelled for a cancelled login, else a transport
// error with the error's printed form, or "Unknown auth error" when nothing came.
std::variant<QUrl, WXError> webFlowOutcome(const std::optional<QUrl>& callbackURL,
                                           const std::optional<os::ASWebAuthenticationSessionError>& error);

} // namespace wx::detail
