/*
 * Finds the sign-in sheet among top-level windows by object name and clicks its items with real
 * mouse events.
 */
#include "wxtest/signinsheet.h"

#include "wxtest/async.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace wxtest {

QQuickView* visibleSignInSheet() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->objectName() == u"continueInBrowserSheet"_s && window->isVisible())
            return qobject_cast<QQuickView*>(window);
    return nullptr;
}

bool clickItem(QQuickView* view, const QString& objectName) {
    // Waits until the view is exposed, since a click on an unexposed window would not be
    // delivered.
    if (!view || !waitUntil([&] { return view->isExposed(); }))
        return false;
    auto* item = view->rootObject()->findChild<QQuickItem*>(objectName);
    if (!item)
        return false;
    // The item's center is mapped into scene coordinates, which are what a click relative to the
    // view expects.
    const QPoint center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, {}, center);
    return true;
}

} // namespace wxtest
