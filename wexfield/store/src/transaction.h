#pragma once

#include "wexfield/store/database.h"

namespace wx {

enum class TransactionKind { deferred, immediate };

// Runs body inside one transaction on db: commits when it returns, rolls back and
// rethrows when it (or the commit) throws.
void inTransaction(Database& db, TransactionKind kind, const std::function<void(Database&)>& body);

} // namespace wx
