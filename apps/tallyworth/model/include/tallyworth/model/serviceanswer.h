#pragma once

#include <QString>

#include <exception>
#include <optional>

// How the model reads the end of an exchange with the time service: one place decides
// whether the service was reached and whether it judged a punch.
namespace tallyworth {

// Whether an exchange's end says that the time service answered: true without an error
// or with the service's own refusal (an HTTP status, an expired session, its own 500 or
// 429 after every retry); false when it was not reached (no connection, a time-out, a
// transport failure, a gateway's 502, 503 or 504 after every retry) or what answered was
// not the service (a body that is not its JSON); none for a cancelled exchange, one held
// back unsent (not now) or a failure on this side.
std::optional<bool> serviceAnswered(const std::exception_ptr& error);

// Whether a failed punch request carries the service's judgement of the punch, for a
// punch sent online and for one sent from the queue alike. Only a 400, 409 or 422 whose
// body is the service's own {"error": text} is one; the text is given. Anything else (a
// time-out, a lost connection, 401, 404, 405, 410, 429, 5xx, a proxy's or a portal's
// page, an answer that cannot be read) says nothing about the punch: it stays pending.
std::optional<QString> serviceVerdict(const std::exception_ptr& failure);

// Whether the service refused the session itself (an expired or unknown sign-in): the
// user must sign in again. Any other failure keeps a cached user working.
bool sessionRefused(const std::exception_ptr& failure);

} // namespace tallyworth
