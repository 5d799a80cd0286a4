#pragma once

#include <QString>

namespace wx {

// A fresh random UUID as the service writes them: 36 characters, upper-case hex digits
// in groups of 8-4-4-4-12, no braces.
QString newUUIDText();

} // namespace wx
