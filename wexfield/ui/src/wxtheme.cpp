#include "wexfield/ui/wxtheme.h"

#include "wexfield/ui/wxsystemcolors.h"

namespace wx::ui {

using namespace Qt::Literals::StringLiterals;

const WXTheme& WXTheme::orvaneDefault() {
    // A function-local static is built exactly once even under concurrent first use.
    static const WXTheme theme{WXSystemColors::indigo(), u"Quiltmoor"_s};
    return theme;
}

} // namespace wx::ui
