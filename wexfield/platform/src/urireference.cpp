/*
 * Validates a URI reference against the generic syntax and splits it in one forward pass. The
 * scheme is taken up to a colon that comes before any "/", "?" or "#". An authority after "//" is
 * reduced to its host. The path is kept, while the query and fragment are only checked. Each
 * component check goes through consistsOf with its own extra allowed characters. Nothing is
 * decoded while parsing; percentDecoded is a separate step applied to pieces afterwards.
 */
#include "urireference.h"

#include <QStringDecoder>

namespace wx::detail {

namespace {

bool isAlpha(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(QChar c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isUnreserved(QChar c) {
    return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool isSubDelim(QChar c) {
    return QStringView(u"!$&'()*+,;=").contains(c);
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or part of a
// well-formed percent escape.
bool consistsOf(QStringView text, QStringView extra) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A "%" needs two hex digits after it inside the text, so "%4" or a trailing "%" fails.
        // "%41" is consumed as one unit by moving i past both digits.
        if (c == u'%') {
            if (i + 2 >= text.size())
                return false;
            if (!isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && !extra.contains(c)) {
            return false;
        }
    }
    return true;
}

// A scheme that breaks this rule (empty, or starting with a digit, as in "1x:y") makes the whole
// reference invalid rather than turning it into a path.
bool isScheme(QStringView text) {
    if (text.isEmpty() || !isAlpha(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return isAlpha(c) || isDigit(c) || c == u'+' || c == u'-' || c == u'.';
    });
}

// An IPv6 address in brackets, loosely: hex digits, colons and dots.
bool isIPLiteral(QStringView text) {
    // At least one character must sit between the brackets, so "[]" is rejected.
    if (text.size() < 3 || text.front() != u'[' || text.back() != u']')
        return false;
    const QStringView inside = text.mid(1, text.size() - 2);
    return std::all_of(inside.begin(), inside.end(),
                       [](QChar c) { return isHexDigit(c) || c == u':' || c == u'.'; });
}

// authority = [ userinfo "@" ] host [ ":" port ]; gives the host, or none.
std::optional<QString> hostOfAuthority(QStringView authority) {
    // Everything after the first "@" is host and port. Userinfo may also contain ":".
    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
        if (!consistsOf(authority.first(at), u":"))
            return std::nullopt;
        authority = authority.sliced(at + 1);
    }
    QStringView host = authority;
    QStringView port;
    // After the closing bracket only the end or ":port" may follow, so "[::1]x" is rejected.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = authority.first(close + 1);
        if (!isIPLiteral(host))
            return std::nullopt;
        const QStringView after = authority.sliced(close + 1);
        if (!after.isEmpty() && after.front() != u':')
            return std::nullopt;
        port = after.isEmpty() ? after : after.sliced(1);
    } else {
        // The first colon splits host from port, so "h:1:2" gives the port "1:2", which the digit
        // check rejects.
        const qsizetype colon = authority.indexOf(u':');
        if (colon >= 0) {
            host = authority.first(colon);
            port = authority.sliced(colon + 1);
        }
        if (!consistsOf(host, u""))
            return std::nullopt;
    }
    // No port beyond the 16-bit range exists.
    if (!std::all_of(port.begin(), port.end(), isDigit) ||
        (!port.isEmpty() && port.toULongLong() > 65535) || port.size() > 5)
        return std::nullopt;
    return host.toString();
}

} // namespace

std::optional<URIReference> parseURIReference(QStringView text) {
    URIReference result;
    QStringView rest = text;

    // A colon before the first "/", "?" or "#" ends the scheme; a reference without a
    // scheme may not have a colon there.
    qsizetype firstDelimiter = 0;
    // For "mailto:x" the scan stops at the colon at index 6. For "/a:b" it stops at "/", so no
    // scheme is taken.
    while (firstDelimiter < rest.size() && !QStringView(u":/?#").contains(rest[firstDelimiter]))
        ++firstDelimiter;
    if (firstDelimiter < rest.size() && rest[firstDelimiter] == u':') {
        const QStringView scheme = rest.first(firstDelimiter);
        if (!isScheme(scheme))
            return std::nullopt;
        result.scheme = scheme.toString();
        rest = rest.sliced(firstDelimiter + 1);
    }

    // The authority ends at the first "/", "?" or "#". An invalid authority fails the whole
    // reference.
    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
            ++end;
        result.host = hostOfAuthority(rest.first(end));
        if (!result.host)
            return std::nullopt;
        rest = rest.sliced(end);
    }

    qsizetype pathEnd = 0;
    while (pathEnd < rest.size() && rest[pathEnd] != u'?' && rest[pathEnd] != u'#')
        ++pathEnd;
    const QStringView path = rest.first(pathEnd);
    if (!consistsOf(path, u":@/"))
        return std::nullopt;
    result.path = path.toString();

    // Query and fragment are not used, but must be well-formed all the same.
    rest = rest.sliced(pathEnd);
    const qsizetype hash = rest.indexOf(u'#');
    // The query view still begins with its "?", so the check below slices that character off
    // first.
    const QStringView query = hash < 0 ? rest : rest.first(hash);
    const QStringView fragment = hash < 0 ? QStringView() : rest.sliced(hash + 1);
    if (!consistsOf(query.isEmpty() ? query : query.sliced(1), u":@/?") ||
        !consistsOf(fragment, u":@/?"))
        return std::nullopt;
    return result;
}

QString percentDecoded(QStringView text) {
    if (!text.contains(u'%'))
        return text.toString();
    // The text is re-encoded to UTF-8 before unescaping, so non-ASCII characters already present
    // survive beside decoded bytes. For example, "%C3%A9" becomes "é".
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // In stateless mode, an incomplete sequence at the end counts as an error. A leading
    // byte-order mark is kept as a character.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = utf8.decode(bytes);
    // One invalid sequence, such as "%FF", returns the whole text undecoded.
    if (utf8.hasError())
        return text.toString();
    return decoded;
}

} // namespace wx::detail
