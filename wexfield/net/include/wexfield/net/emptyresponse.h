#pragma once

namespace wx {

// The answer of a call whose body is not read: it decodes from anything, even text
// that is not JSON, and reads nothing.
struct EmptyResponse {
    static constexpr bool decodesFromAnyInput = true;
    bool operator==(const EmptyResponse&) const = default;
};

} // namespace wx
