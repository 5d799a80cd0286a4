#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/json/jsondecoder.h"
#include "wexfield/core/json/jsonencoder.h"

namespace wx {

using json::JSONDecoder;
using json::JSONEncoder;

// The system's one JSON convention: snake_case keys and ISO-8601 dates in UTC, written
// with a fraction of the second and read with or without one.
namespace JSONCoding {

inline constexpr ISO8601Format iso8601Fractional{true};
inline constexpr ISO8601Format iso8601{false};

// A new decoder: keys from snake_case, dates through decodeDate.
JSONDecoder decoder();
// A new encoder: keys to snake_case, dates through encodeDate; compact, keys unsorted.
JSONEncoder encoder();

json::Value encodeDate(Date date, const json::CodingPath& path = {});
// Reads a string in either ISO-8601 form, else fails with "Unrecognized date format: <text>".
Date decodeDate(const json::Value& value, const json::CodingPath& path = {});

} // namespace JSONCoding
} // namespace wx
