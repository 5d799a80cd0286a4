#pragma once

#include "wexfield/core/record.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace wx {

// Where an incoming suite link points: the product it is for, the kind of thing and,
// optionally, which one.
//
// Two forms are understood: the suite's own scheme, quiltmoor://<product>/<entity>/<id>,
// and web links whose host is one or more product labels under the maker's web domain,
// https://<product>.<domain>/<entity>/<id>. Scheme, host and domain compare exactly,
// letter case included.
struct DeepLinkRoute {
    QString product;
    QString entity;
    std::optional<QString> identifier;

    DeepLinkRoute(QString product, QString entity,
                  std::optional<QString> identifier = std::nullopt);

    // The route of a link, or none when it is no suite link or names no entity. The link
    // is taken as written: a parsed QUrl would already have folded the letter case of
    // its scheme and host, which decides here.
    static std::optional<DeepLinkRoute> fromURL(QStringView link);
    // The same with another web domain than the one the kit was built with.
    static std::optional<DeepLinkRoute> fromURL(QStringView link, QStringView webDomain);

    static constexpr auto fields() {
        return std::tuple{field("product", &DeepLinkRoute::product),
                          field("entity", &DeepLinkRoute::entity),
                          field("identifier", &DeepLinkRoute::identifier)};
    }
    friend bool operator==(const DeepLinkRoute& a, const DeepLinkRoute& b) {
        return fieldsEqual(a, b);
    }
};

} // namespace wx
