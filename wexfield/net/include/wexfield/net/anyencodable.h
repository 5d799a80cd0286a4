#pragma once

#include "wexfield/core/jsoncoding.h"

#include <functional>
#include <memory>

namespace wx {

// Holds any value that can be written as JSON. Encoding it writes the held value with
// the same encoder (its key and date settings apply), with no wrapper level.
class AnyEncodable {
public:
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, AnyEncodable>)
    AnyEncodable(T value) // NOLINT: implicit on purpose, like the value it wraps
        : encode_([held = std::make_shared<const T>(std::move(value))](const JSONEncoder& encoder,
                                                                        const json::CodingPath& path) {
              return encoder.toValue(*held, path);
          }) {}

    json::Value encodeJSON(const JSONEncoder& encoder, const json::CodingPath& path = {}) const {
        return encode_(encoder, path);
    }

private:
    std::function<json::Value(const JSONEncoder&, const json::CodingPath&)> encode_;
};

} // namespace wx
