#pragma once

#include "wexfield/core/wxlog.h"

namespace tallyworth {

// The model's log category: failures it carries on after are recorded here.
inline const wx::Logger& modelLog() {
    static const wx::Logger log = wx::WXLog::logger(QStringLiteral("model"));
    return log;
}

} // namespace tallyworth
