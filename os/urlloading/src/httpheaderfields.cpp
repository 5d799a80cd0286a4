/*
 * An ordered list of header fields with case-insensitive names. Setting a name that is already
 * present replaces that entry in place; a new name is appended.
 */
#include "os/urlloading/httpheaderfields.h"

#include <algorithm>

namespace os {

namespace {

auto named(QStringView name) {
    return [name](const HTTPHeaderFields::Field& field) {
        return field.name.compare(name, Qt::CaseInsensitive) == 0;
    };
}

} // namespace

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields) {
    // Duplicate names in the list collapse to one entry holding the last value.
    for (const Field& field : fields)
        set(field.name, field.value);
}

std::optional<QString> HTTPHeaderFields::value(QStringView name) const {
    const auto it = std::find_if(fields_.cbegin(), fields_.cend(), named(name));
    if (it == fields_.cend())
        return std::nullopt;
    return it->value;
}

void HTTPHeaderFields::set(QString name, QString value) {
    // The replacement also takes the new spelling: setting "content-type" after "Content-Type"
    // leaves one field named "content-type" in the same position.
    const auto it = std::find_if(fields_.begin(), fields_.end(), named(name));
    if (it == fields_.end())
        fields_.push_back({std::move(name), std::move(value)});
    else
        *it = {std::move(name), std::move(value)};
}

} // namespace os
