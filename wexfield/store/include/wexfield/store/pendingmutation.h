#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/record.h"
#include "wexfield/core/textenum.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace wx {

// One queued write to the service, stored as a row of "pending_mutation". The kit reads
// only id, entity, entityID, createdAt, attempts and state; the rest is the app's.
struct PendingMutation {
    enum class State { pending, inFlight, failed, done };

    QString id;
    QString entity;
    QString entityID;
    QString endpoint;
    QString method;
    std::optional<QByteArray> payload;
    QString idempotencyKey;
    std::optional<QString> baseVersion;
    Date createdAt{};
    std::int64_t attempts = 0;
    State state = State::pending;

    static constexpr const char* databaseTableName = "pending_mutation";

    static constexpr auto fields() {
        using M = PendingMutation;
        return std::tuple{field("id", &M::id),
                          field("entity", &M::entity),
                          field("entityID", &M::entityID),
                          field("endpoint", &M::endpoint),
                          field("method", &M::method),
                          field("payload", &M::payload),
                          field("idempotencyKey", &M::idempotencyKey),
                          field("baseVersion", &M::baseVersion),
                          field("createdAt", &M::createdAt),
                          field("attempts", &M::attempts),
                          field("state", &M::state)};
    }

    // Field by field; an absent payload never equals a present one, even an empty one.
    friend bool operator==(const PendingMutation& a, const PendingMutation& b) {
        return fieldsEqual(a, b);
    }
};

template <> struct TextEnumCases<PendingMutation::State> {
    using S = PendingMutation::State;
    static constexpr std::array cases{std::pair{S::pending, std::string_view("pending")},
                                      std::pair{S::inFlight, std::string_view("inFlight")},
                                      std::pair{S::failed, std::string_view("failed")},
                                      std::pair{S::done, std::string_view("done")}};
};

} // namespace wx
