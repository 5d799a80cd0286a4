/*
 * Sets Qt Quick Controls to the Fusion style for QML engines created afterwards.
 */
#include "wexfield/ui/desktopstyle.h"

#include <QQuickStyle>

namespace wx::ui {

using namespace Qt::Literals::StringLiterals;

void useDesktopStyle() {
    QQuickStyle::setStyle(u"Fusion"_s);
}

} // namespace wx::ui
