#pragma once

#include "wexfield/core/wxerror.h"
#include "wexfield/store/pendingmutation.h"

#include <variant>

namespace wx {

// What a replay did with one entry. The entry is as the replay planned it: its state and
// attempts are those read when the replay started.
class ReplayOutcome {
public:
    // Sent and deleted from the outbox.
    struct Applied {
        PendingMutation mutation;
    };
    // Marked failed with one more attempt; error says why.
    struct Rejected {
        PendingMutation mutation;
        WXError error;
    };
    using Case = std::variant<Applied, Rejected>;

    static ReplayOutcome applied(PendingMutation mutation) { return ReplayOutcome(Applied{std::move(mutation)}); }
    static ReplayOutcome rejected(PendingMutation mutation, WXError error) {
        return ReplayOutcome(Rejected{std::move(mutation), std::move(error)});
    }

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* as() const { return std::get_if<C>(&value_); }

private:
    explicit ReplayOutcome(Case value) : value_(std::move(value)) {}

    Case value_;
};

} // namespace wx
