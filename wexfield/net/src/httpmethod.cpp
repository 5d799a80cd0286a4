/*
 * Decides which HTTP methods count as idempotent for retries.
 */
#include "wexfield/net/httpmethod.h"

namespace wx {

bool isIdempotentByDefault(HTTPMethod method) {
    return method == HTTPMethod::get || method == HTTPMethod::put || method == HTTPMethod::delete_;
}

} // namespace wx
