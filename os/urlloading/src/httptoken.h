#pragma once

#include <QByteArrayView>

#include <algorithm>

namespace os {

// Whether text is an HTTP token, the form of a field name or a method.
inline bool isHTTPToken(QByteArrayView text) {
    static constexpr QByteArrayView symbols = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || symbols.contains(c);
    });
}

} // namespace os
