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
    // Not sent now and not refused: the replay stopped at this entry (the executor threw
    // WXError::offline or WXError::notNow) and it is pending again with its attempts
    // unchanged, to be sent by a later replay.
    struct Deferred {
        PendingMutation mutation;
    };
    using Case = std::variant<Applied, Rejected, Deferred>;

    static ReplayOutcome applied(PendingMutation mutation) { return ReplayOutcome(Applied{std::move(mutation)}); }
    static ReplayOutcome rejected(PendingMutation mutation, WXError error) {
        return ReplayOutcome(Rejected{std::move(mutation), std::move(error)});
    }
    static ReplayOutcome deferred(PendingMutation mutation) { return ReplayOutcome(Deferred{std::move(mutation)}); }

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* as() const { return std::get_if<C>(&value_); }

private:
    explicit ReplayOutcome(Case value) : value_(std::move(value)) {}

    Case value_;
};

} // namespace wx
