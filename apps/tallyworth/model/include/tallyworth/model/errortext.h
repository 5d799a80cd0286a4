#pragma once

#include "wexfield/core/wxerror.h"

#include <QString>

#include <exception>

namespace tallyworth {

// The texts that the model shows for failures, in its one error text.

// The text for a failure of the kit: "Server error (500).", "You're offline.", ...
QString failureKindText(const wx::WXError& error);

// Any error's own textual form: a WXError's case and values, else the description that
// the error's type gives.
QString textualDescription(const std::exception_ptr& error);

// The text of a failed sign-in or punch: the service's own "error" text when an HTTP
// error carries it in its body, else failureKindText() of a WXError, else the description.
QString serviceErrorText(const std::exception_ptr& error);

} // namespace tallyworth
