#pragma once

#include "wexfield/core/record.h"

#include <QString>

#include <optional>

namespace tallyworth {

// Who stamped a queued punch, and the service's refusal once it gave one: one row of
// "queued_punch" per outbox entry of the entity "punch". The outbox row itself stays the
// kit's; an entry without a row here was queued by a build that did not record owners.
struct QueuedPunchRecord {
    // The outbox entry's id.
    QString entryID;
    // The signed-in user's e-mail, case-folded.
    QString owner;
    // The service's own text when it refused the punch.
    std::optional<QString> rejection;

    static constexpr const char* databaseTableName = "queued_punch";

    static constexpr auto fields() {
        return std::tuple{wx::field("entryID", &QueuedPunchRecord::entryID),
                          wx::field("owner", &QueuedPunchRecord::owner),
                          wx::field("rejection", &QueuedPunchRecord::rejection)};
    }
};

} // namespace tallyworth
