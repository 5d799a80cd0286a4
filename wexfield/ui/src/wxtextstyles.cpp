#include "wexfield/ui/wxtextstyles.h"

namespace wx::ui {

int WXTextStyle::pixelSize(Style style) {
    switch (style) {
    case LargeTitle: return 27;
    case Title: return 23;
    case Title2: return 18;
    case Title3: return 16;
    case Headline:
    case Body: return 14;
    case Callout: return 13;
    case Subheadline: return 12;
    case Footnote:
    case Caption: return 11;
    }
    return 14;
}

int WXTextStyle::weight(Style style) { return style == Headline ? QFont::Bold : QFont::Normal; }

} // namespace wx::ui
