#include "tallyworth/model/serviceanswer.h"

#include "wexfield/core/outcome.h"

namespace tallyworth {

std::optional<bool> serviceAnswered(const std::exception_ptr& error) {
    if (!error)
        return true;
    const std::optional<wx::WXError> wxError = wx::wxErrorOf(error);
    if (!wxError)
        return std::nullopt;
    using E = wx::WXError;
    if (wxError->is<E::Http>() || wxError->is<E::Unauthorized>())
        return true;
    if (wxError->is<E::Offline>() || wxError->is<E::Transport>() || wxError->is<E::Decoding>() ||
        wxError->is<E::RetriesExhausted>())
        return false;
    return std::nullopt;
}

} // namespace tallyworth
