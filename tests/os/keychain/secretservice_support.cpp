/*
 * Decides from two environment variables whether the keychain tests may run: a non-empty
 * WX_SECRET_SERVICE_UNAVAILABLE becomes the reason, and otherwise WX_PRIVATE_SECRET_SERVICE must
 * be exactly "1".
 */
#include "wxtest/secretservice.h"

#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace wxtest {

std::optional<QString> secretServiceUnavailableReason() {
    const QString missing = qEnvironmentVariable("WX_SECRET_SERVICE_UNAVAILABLE");
    if (!missing.isEmpty())
        return u"no Secret Service can be started: "_s + missing;
    if (qEnvironmentVariable("WX_PRIVATE_SECRET_SERVICE") != u"1"_s)
        return u"needs the private Secret Service of with-secret-service.sh; run it through ctest"_s;
    return std::nullopt;
}

} // namespace wxtest
