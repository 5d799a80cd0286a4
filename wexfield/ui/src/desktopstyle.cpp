#include "wexfield/ui/desktopstyle.h"

#include "wexfield/ui/wxsymbols.h"

#include <QQuickStyle>

namespace wx::ui {

using namespace Qt::Literals::StringLiterals;

void useDesktopStyle() {
    QQuickStyle::setStyle(u"Fusion"_s);
    WXSymbols::loadFont();
}

} // namespace wx::ui
