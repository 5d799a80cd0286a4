#pragma once

#include <variant>

namespace wx {

// Whether the network can be reached: online (possibly expensive or in a low-data mode)
// or offline. A plain value, safe to pass between threads.
class NetworkState {
public:
    struct Online {
        bool expensive = false;
        bool constrained = false;
        bool operator==(const Online&) const = default;
    };
    struct Offline {
        bool operator==(const Offline&) const = default;
    };
    using Case = std::variant<Online, Offline>;

    static NetworkState online(bool expensive, bool constrained) {
        return NetworkState(Online{expensive, constrained});
    }
    static NetworkState offline() { return NetworkState(Offline{}); }

    bool isOnline() const { return is<Online>(); }

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* as() const { return std::get_if<C>(&value_); }

    friend bool operator==(const NetworkState&, const NetworkState&) = default;

private:
    explicit NetworkState(Case value) : value_(value) {}

    Case value_;
};

} // namespace wx
