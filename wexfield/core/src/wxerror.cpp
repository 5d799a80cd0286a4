/*
 * Builds the kit's error from URL-loading failures and renders each error case as text.
 * Connectivity failures, timeouts included, become offline. Cancellation becomes cancelled. Every
 * other code becomes a transport error that carries the loader's localized description. The
 * constructor stores the description's UTF-8 as the what text, so that text is fixed when the
 * error is made.
 */
#include "wexfield/core/wxerror.h"

#include "os/urlloading/urlerror.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

WXError::Case fromURLError(const os::URLError& error) {
    using C = os::URLError::Code;
    switch (error.code()) {
    case C::notConnectedToInternet:
    case C::networkConnectionLost:
    case C::dataNotAllowed:
    case C::internationalRoamingOff:
    case C::cannotConnectToHost:
    case C::cannotFindHost:
    case C::timedOut:
        return WXError::Offline{};
    case C::cancelled:
        return WXError::Cancelled{};
    default:
        return WXError::Transport{error.localizedDescription()};
    }
}

QString quoted(const QString& text) {
    QString escaped = text;
    // Backslashes are escaped before quotes so that the quote escapes are not doubled: a"b gives
    // "a\"b".
    escaped.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + escaped + u'"';
}

QString describe(const std::optional<std::int64_t>& value) {
    return value ? QString::number(*value) : u"nil"_s;
}

QString describe(const std::optional<QByteArray>& bytes) {
    // Only the body's size is shown, never its bytes: a 12-byte body gives 12 bytes, and an absent
    // one gives nil.
    return bytes ? QString::number(bytes->size()) + u" bytes"_s : u"nil"_s;
}

// Lets std::visit take one lambda per case; a case with no matching lambda fails to compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

WXError::WXError(const os::URLError& urlError) : WXError(fromURLError(urlError)) {}

// value_ is declared before what_, so it is already set when description runs in this initializer.
WXError::WXError(Case value) : value_(std::move(value)), what_(description().toUtf8()) {}

QString WXError::description() const {
    return std::visit(
        Overloaded{
            [](const Http& c) {
                return u"http(status: "_s + QString::number(c.status) + u", body: "_s
                    + describe(c.body) + u')';
            },
            [](const Decoding& c) { return u"decoding(description: "_s + quoted(c.description) + u')'; },
            [](const BadRequest& c) {
                return u"badRequest(description: "_s + quoted(c.description) + u')';
            },
            [](const RetriesExhausted& c) {
                return u"retriesExhausted(lastStatus: "_s + describe(c.lastStatus) + u')';
            },
            [](const Transport& c) {
                return u"transport(description: "_s + quoted(c.description) + u')';
            },
            [](const Offline&) { return u"offline"_s; },
            [](const NotNow&) { return u"notNow"_s; },
            [](const Unauthorized&) { return u"unauthorized"_s; },
            [](const Cancelled&) { return u"cancelled"_s; },
        },
        value_);
}

} // namespace wx
