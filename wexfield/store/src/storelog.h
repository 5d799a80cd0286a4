#pragma once

#include "wexfield/core/wxlog.h"

namespace wx {

// The store's log category: failures it carries on after are recorded here.
inline const Logger& storeLog() {
    static const Logger log = WXLog::logger(QStringLiteral("store"));
    return log;
}

} // namespace wx
