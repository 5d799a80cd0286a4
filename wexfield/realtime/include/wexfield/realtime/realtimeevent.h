#pragma once

#include <QByteArray>

#include <variant>

namespace wx {

// What a realtime session reports on its event stream.
class RealtimeEvent {
public:
    // A binary message from the peer: an opaque document update.
    struct Update {
        QByteArray bytes;
        bool operator==(const Update&) const = default;
    };
    // Presence data; the session itself never produces it.
    struct Awareness {
        QByteArray bytes;
        bool operator==(const Awareness&) const = default;
    };
    struct Connected {
        bool operator==(const Connected&) const = default;
    };
    struct Disconnected {
        bool operator==(const Disconnected&) const = default;
    };
    using Case = std::variant<Update, Awareness, Connected, Disconnected>;

    static RealtimeEvent update(QByteArray bytes) {
        return RealtimeEvent(Update{std::move(bytes)});
    }
    static RealtimeEvent awareness(QByteArray bytes) {
        return RealtimeEvent(Awareness{std::move(bytes)});
    }
    static RealtimeEvent connected() { return RealtimeEvent(Connected{}); }
    static RealtimeEvent disconnected() { return RealtimeEvent(Disconnected{}); }

    explicit RealtimeEvent(Case value)
        : value_(std::move(value)) {}

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* as() const { return std::get_if<C>(&value_); }

    friend bool operator==(const RealtimeEvent&, const RealtimeEvent&) = default;

private:
    Case value_;
};

} // namespace wx
