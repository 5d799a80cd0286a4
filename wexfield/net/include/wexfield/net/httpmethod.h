#pragma once

#include "wexfield/core/textenum.h"

#include <QString>

#include <optional>

namespace wx {

enum class HTTPMethod { get, post, put, patch, delete_ };

template <> struct TextEnumCases<HTTPMethod> {
    static constexpr std::array cases{
        std::pair{HTTPMethod::get, std::string_view("GET")},
        std::pair{HTTPMethod::post, std::string_view("POST")},
        std::pair{HTTPMethod::put, std::string_view("PUT")},
        std::pair{HTTPMethod::patch, std::string_view("PATCH")},
        std::pair{HTTPMethod::delete_, std::string_view("DELETE")},
    };
};

// GET, PUT and DELETE may be repeated without changing the outcome.
bool isIdempotentByDefault(HTTPMethod method);

} // namespace wx
