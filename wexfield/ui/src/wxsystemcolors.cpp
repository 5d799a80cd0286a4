/*
 * Derives the foreground levels from the palette's window text colour, reading the palette anew on
 * each call.
 */
#include "wexfield/ui/wxsystemcolors.h"

#include <QGuiApplication>
#include <QPalette>

namespace wx::ui {

QColor WXSystemColors::foreground(double opacity) {
    QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace wx::ui
