/*
 * Builds SQL filter conditions: a column equality with one bound argument, and the OR of two
 * conditions, joining their texts and their arguments in order.
 */
#include "wexfield/store/columncondition.h"

#include "wexfield/store/database.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

Condition operator||(const Condition& a, const Condition& b) {
    // Either side matching every row makes the whole OR do so.
    if (a.matchesEveryRow() || b.matchesEveryRow())
        return {};
    return Condition(a.sql_ + u" OR "_s + b.sql_, a.arguments_ + b.arguments_);
}

QString Column::quotedName() const {
    return quotedIdentifier(QString::fromLatin1(name_));
}

Condition Column::equals(DatabaseValue value) const {
    return Condition(quotedName() + u" = ?"_s, {std::move(value)});
}

} // namespace wx
