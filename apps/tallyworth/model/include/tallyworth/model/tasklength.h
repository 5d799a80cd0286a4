#pragma once

#include <QString>

namespace tallyworth {

// The longest task the time service books, in characters (code points).
inline constexpr qsizetype longestTask = 500;

// A task's length as the service counts it: its characters (code points), the blanks
// around it left out, as a punch sends it. The model's check before a clock-in and the
// punch screen's task field both count with it.
qsizetype taskLength(const QString& task);

} // namespace tallyworth
