#pragma once

#include "tallyworth/model/timestore.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tallyworth::ui {

// The model's error text as a screen shows it, undefined for none. The model marks the
// error of an exchange that did not reach the time service (whatever kept it: no network,
// a transport failure, an answer not the service's, a gateway); such an error is shown in
// the screen's own words for it, unreachedWording, or not at all where that is none (a
// note of the screen says it), never as the failure's own text.
QVariant shownError(const TimeStore* store, const std::optional<QString>& unreachedWording);

} // namespace tallyworth::ui
