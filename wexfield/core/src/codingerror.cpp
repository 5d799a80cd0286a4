/*
 * Renders a coding path as readable text and builds decoding and encoding errors that append that
 * location to the problem description.
 */
#include "wexfield/core/json/codingerror.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace wx::json {

QString CodingPath::toString() const {
    QStringList parts;
    // Walks from the innermost segment up through its parents, prepending each one, so the result
    // reads from root to leaf; a segment holding neither a key nor an index adds nothing.
    for (const CodingPath* p = this; p; p = p->parent) {
        if (const auto* key = std::get_if<QString>(&p->segment))
            parts.prepend(*key);
        else if (const auto* index = std::get_if<qsizetype>(&p->segment))
            parts.prepend(u'[' + QString::number(*index) + u']');
    }
    QString text;
    for (const QString& part : parts) {
        // Keys are joined with dots while indices attach directly: the segments items, 2, id give
        // items[2].id.
        if (!text.isEmpty() && !part.startsWith(u'['))
            text += u'.';
        text += part;
    }
    return text;
}

DecodingError DecodingError::at(const CodingPath& path, const QString& problem) {
    const QString where = path.toString();
    return DecodingError(where.isEmpty() ? problem : problem + u" (at "_s + where + u')');
}

EncodingError EncodingError::at(const CodingPath& path, const QString& problem) {
    const QString where = path.toString();
    return EncodingError(where.isEmpty() ? problem : problem + u" (at "_s + where + u')');
}

} // namespace wx::json
