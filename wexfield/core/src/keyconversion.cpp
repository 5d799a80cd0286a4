/*
 * Converts names between camelCase and snake_case for JSON keys, keeping any leading and trailing
 * underscores as they are and converting only the middle.
 */
#include "wexfield/core/json/keyconversion.h"

#include <QStringList>

namespace wx::json {

namespace {

// Splits text into [leading underscores, middle, trailing underscores].
struct Trimmed {
    QStringView leading, middle, trailing;
};

Trimmed trimUnderscores(QStringView text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'_')
        ++start;
    qsizetype end = text.size();
    while (end > start && text[end - 1] == u'_')
        --end;
    return {text.first(start), text.sliced(start, end - start), text.sliced(end)};
}

} // namespace

QString convertToSnakeCase(QStringView name) {
    const Trimmed parts = trimUnderscores(name);
    const QStringView core = parts.middle;
    QString out;
    out.reserve(name.size() + 4);
    out += parts.leading;
    for (qsizetype i = 0; i < core.size(); ++i) {
        const QChar c = core[i];
        // An underscore goes before a capital that follows a non-capital or that ends a run of
        // capitals: userID gives user_id, and URLValue gives url_value.
        if (i > 0 && c.isUpper()) {
            const bool afterNonCapital = !core[i - 1].isUpper();
            const bool endsCapitalRun = i + 1 < core.size() && core[i + 1].isLower();
            if (afterNonCapital || endsCapitalRun)
                out += u'_';
        }
        out += c.toLower();
    }
    out += parts.trailing;
    return out;
}

QString convertFromSnakeCase(QStringView key) {
    // Keys without an underscore, and keys made only of underscores, come back unchanged, so
    // camelCase keys pass through.
    if (!key.contains(u'_'))
        return key.toString();
    const Trimmed parts = trimUnderscores(key);
    if (parts.middle.isEmpty())
        return key.toString();
    QString out;
    out.reserve(key.size());
    out += parts.leading;
    bool first = true;
    // Empty pieces from doubled underscores are skipped, and each later word gets an upper-case
    // first letter with the rest lowered: user__ID_code gives userIdCode.
    for (QStringView word : parts.middle.split(u'_', Qt::SkipEmptyParts)) {
        if (first) {
            out += word.toString().toLower();
            first = false;
        } else {
            out += word.first(1).toString().toUpper() + word.sliced(1).toString().toLower();
        }
    }
    out += parts.trailing;
    return out;
}

} // namespace wx::json
