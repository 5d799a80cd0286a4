#pragma once

#include <QString>

#include <variant>

namespace wx {

// A change of the signed-in session, as the session store announces it.
class SessionEvent {
public:
    struct OrgChanged {
        QString orgId;
    };
    struct SignedIn {};
    struct SignedOut {};
    struct Expired {};
    using Case = std::variant<OrgChanged, SignedIn, SignedOut, Expired>;

    // The active organisation was switched to orgId and the session stored.
    static SessionEvent orgChanged(QString orgId) { return SessionEvent(OrgChanged{std::move(orgId)}); }
    // A new session was taken and stored.
    static SessionEvent signedIn() { return SessionEvent(SignedIn{}); }
    // The session was dropped and its stored copy removed.
    static SessionEvent signedOut() { return SessionEvent(SignedOut{}); }
    // A credential refresh failed.
    static SessionEvent expired() { return SessionEvent(Expired{}); }

    const Case& value() const { return value_; }
    template <class C> const C* as() const { return std::get_if<C>(&value_); }

    friend bool operator==(const SessionEvent& a, const SessionEvent& b);

private:
    explicit SessionEvent(Case value) : value_(std::move(value)) {}
    Case value_;
};

} // namespace wx
