#pragma once

namespace wx::ui {

// Picks the desktop control style. Call once after the application object exists and
// before the first QML engine; the icon font is WXSymbols::loadFont's.
void useDesktopStyle();

} // namespace wx::ui
