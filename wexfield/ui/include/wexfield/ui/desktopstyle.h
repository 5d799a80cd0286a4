#pragma once

namespace wx::ui {

// Picks the desktop control style and makes the icon font available. Call once after
// the application object exists and before the first QML engine.
void useDesktopStyle();

} // namespace wx::ui
