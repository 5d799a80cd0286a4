#pragma once

#include <QString>

class QQuickView;

namespace wxtest {

// The "continue in your browser" sheet while it is shown, else null.
QQuickView* visibleSignInSheet();
// Clicks the item named objectName in view with the mouse; false when there is none.
bool clickItem(QQuickView* view, const QString& objectName);

} // namespace wxtest
