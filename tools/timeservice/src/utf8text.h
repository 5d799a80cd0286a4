#pragma once

#include <QString>

#include <string_view>

namespace timeservice {

// The text of UTF-8 bytes, all of it: QString::fromUtf8 drops a leading U+FEFF, which
// is part of a value the service keeps as it was sent.
QString textFromUtf8(std::string_view bytes);

} // namespace timeservice
