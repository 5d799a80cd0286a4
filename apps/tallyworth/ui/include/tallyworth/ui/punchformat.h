#pragma once

#include <QString>
#include <QtGlobal>

namespace tallyworth::ui {

// The running clock: whole seconds as "%02d:%02d:%02d", hours unwrapped ("100:00:00").
// A negative time shows with a leading "-"; one that is not a number or beyond a 64-bit
// count of seconds shows "--:--:--".
QString workedClockText(double seconds);

// Today's booked total: minutes as "%d:%02d" ("24:00"); a negative total with a leading "-".
QString bookedTotalText(qint64 minutes);

} // namespace tallyworth::ui
