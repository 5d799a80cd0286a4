#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace wx::detail {

// The parts of a URI reference as written: nothing decoded, no letter case folded.
struct URIReference {
    std::optional<QString> scheme;
    std::optional<QString> host; // present when there is an authority, possibly empty
    QString path;
};

// Splits text by the generic URI syntax; none when text breaks it anywhere (a character
// that is not allowed where it stands, a stray "%", a port that is not a number).
std::optional<URIReference> parseURIReference(QStringView text);

// Decodes percent escapes as UTF-8; text whose escapes are no valid UTF-8 stays as it is.
QString percentDecoded(QStringView text);

} // namespace wx::detail
