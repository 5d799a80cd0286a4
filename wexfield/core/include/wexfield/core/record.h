#pragma once

#include "wexfield/core/text.h"
#include "wexfield/core/typetraits.h"

#include <tuple>

namespace wx {

// One field of a record: its name (the JSON key before key conversion, and the database
// column) and the member that holds it.
template <class Owner, class T> struct Field {
    const char* name;
    T Owner::*member;
    using Type = T;
};

template <class Owner, class T> constexpr Field<Owner, T> field(const char* name, T Owner::*member) {
    return {name, member};
}

// A record declares its fields once, in declaration order:
//   static constexpr auto fields() { return std::tuple{field("id", &Self::id), ...}; }
// JSON coding, the database mapping and field-wise equality all read this declaration.
template <class R>
concept Record = requires { R::fields(); };

template <Record R, class F> constexpr void forEachField(F&& f) {
    std::apply([&](const auto&... each) { (f(each), ...); }, R::fields());
}

template <class T> bool valueEqual(const T& a, const T& b);

// Equal when every field is equal in declaration order; texts compare by canonical
// equivalence, optionals are equal when both absent or both present and equal.
template <Record R> bool fieldsEqual(const R& a, const R& b) {
    bool equal = true;
    forEachField<R>([&](const auto& f) { equal = equal && valueEqual(a.*(f.member), b.*(f.member)); });
    return equal;
}

template <class T> bool valueEqual(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, QString>) {
        return textEqual(a, b);
    } else if constexpr (isOptional<T>) {
        if (a.has_value() != b.has_value())
            return false;
        return !a || valueEqual(*a, *b);
    } else if constexpr (isList<T>) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!valueEqual(a[i], b[i]))
                return false;
        return true;
    } else if constexpr (Record<T>) {
        return fieldsEqual(a, b);
    } else {
        return a == b;
    }
}

} // namespace wx
