#pragma once

#include "wexfield/core/text.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <variant>

namespace os {
class URLError;
}

namespace wx {

// The kit's common error: the kit throws it for its own failures and callers inspect
// it by case. It carries no text for people; the app composes that. Equal by case and
// values; descriptions compare by canonical equivalence, as record texts do.
class WXError : public std::exception {
public:
    struct Http {
        std::int64_t status;
        std::optional<QByteArray> body;
        bool operator==(const Http&) const = default;
    };
    struct Decoding {
        QString description;
        bool operator==(const Decoding& other) const { return textEqual(description, other.description); }
    };
    struct BadRequest {
        QString description;
        bool operator==(const BadRequest& other) const { return textEqual(description, other.description); }
    };
    struct RetriesExhausted {
        std::optional<std::int64_t> lastStatus;
        bool operator==(const RetriesExhausted&) const = default;
    };
    struct Transport {
        QString description;
        bool operator==(const Transport& other) const { return textEqual(description, other.description); }
    };
    struct Offline {
        bool operator==(const Offline&) const = default;
    };
    // The caller may not send this at the moment (not a network failure): try later.
    struct NotNow {
        bool operator==(const NotNow&) const = default;
    };
    struct Unauthorized {
        bool operator==(const Unauthorized&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Case = std::variant<Http, Decoding, BadRequest, RetriesExhausted, Transport, Offline,
                              NotNow, Unauthorized, Cancelled>;

    static WXError http(std::int64_t status, std::optional<QByteArray> body) {
        return WXError(Http{status, std::move(body)});
    }
    static WXError decoding(QString description) { return WXError(Decoding{std::move(description)}); }
    static WXError badRequest(QString description) {
        return WXError(BadRequest{std::move(description)});
    }
    static WXError retriesExhausted(std::optional<std::int64_t> lastStatus) {
        return WXError(RetriesExhausted{lastStatus});
    }
    static WXError transport(QString description) { return WXError(Transport{std::move(description)}); }
    static WXError offline() { return WXError(Offline{}); }
    static WXError notNow() { return WXError(NotNow{}); }
    static WXError unauthorized() { return WXError(Unauthorized{}); }
    static WXError cancelled() { return WXError(Cancelled{}); }

    // The one mapping of URL-loading failures into the kit's error.
    explicit WXError(const os::URLError& urlError);
    explicit WXError(Case value);

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* as() const { return std::get_if<C>(&value_); }

    // The textual form: the case name and, for a case with values, "label: value" pairs in
    // parentheses, e.g. http(status: 500, body: 12 bytes).
    QString description() const;
    const char* what() const noexcept override { return what_.constData(); }

    friend bool operator==(const WXError& a, const WXError& b) { return a.value_ == b.value_; }

private:
    Case value_;
    QByteArray what_;
};

} // namespace wx
