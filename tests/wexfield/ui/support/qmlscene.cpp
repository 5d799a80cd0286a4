/*
 * Provides the QML test harness used by the UI tests. prepareQml sets the desktop style and loads
 * the icon font once per process, and QmlScene compiles a QML document with its own or a given
 * engine and creates the root Window with initial properties. The free helpers then read texts,
 * accessibility names, geometry and pixels from that window. Failures are reported through gtest
 * expectations, so a missing object comes back as null and the test keeps running.
 */
#include "wxtest/qmlscene.h"

#include "wexfield/ui/desktopstyle.h"
#include "wexfield/ui/wxsymbols.h"

#include <QAccessible>
#include <QDir>
#include <QQmlContext>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Imports the statically linked Wexfield UI QML plugin so that import Wexfield.UI resolves in the
// scenes.
Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin)

namespace wxtest {

using namespace Qt::Literals::StringLiterals;

void prepareQml() {
    // A function-local static runs the lambda exactly once, and the language makes that first
    // initialisation thread-safe.
    static const bool prepared = [] {
        wx::ui::useDesktopStyle();
        wx::ui::WXSymbols::loadFont();
        return true;
    }();
    (void)prepared;
}

QmlScene::QmlScene(const QByteArray& qml, const QVariantMap& initialProperties, QQmlEngine* engine)
    : ownEngine_(engine ? nullptr : std::make_unique<QQmlEngine>())
    , engine_(engine ? engine : ownEngine_.get()) {
    prepareQml();
    component_ = std::make_unique<QQmlComponent>(engine_);
    // setData compiles the given bytes directly; the URL only names the document.
    component_->setData(qml, QUrl(u"qrc:/wxtest/scene.qml"_s));
    if (!component_->isReady()) {
        ADD_FAILURE() << component_->errorString().toStdString();
        // On a compile error, window_ stays null, so findObject then reports every name as absent.
        return;
    }
    QObject* root = component_->createWithInitialProperties(initialProperties);
    EXPECT_NE(root, nullptr) << component_->errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root);
    EXPECT_NE(window_, nullptr) << "the scene's root must be a Window";
}

QmlScene::~QmlScene() {
    // The window is deleted in the destructor's body, while component_ and the engine are still
    // alive; the members are destroyed only afterwards, the engine last.
    delete window_;
}

QObject* QmlScene::findObject(const QString& objectName) const {
    QObject* found = nullptr;
    if (window_) {
        // The search looks through items under the content item first and falls back to objects
        // owned by the window itself.
        found = window_->contentItem()->findChild<QObject*>(objectName);
        if (!found)
            found = window_->findChild<QObject*>(objectName);
    }
    EXPECT_NE(found, nullptr) << "no object named " << objectName.toStdString();
    return found;
}

void QmlScene::show() {
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
}

QImage QmlScene::screenshot(const QString& name) {
    show();
    return wxtest::screenshot(window_, name);
}

QImage screenshot(QQuickWindow* window, const QString& name) {
    const QImage image = window->grabWindow();
    // WX_TEST_OUTPUT_DIR is a compile-time definition; mkpath creates the directory if it is
    // missing.
    const QString dir = QString::fromUtf8(WX_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + u'/' + name + u".png"_s));
    return image;
}

QStringList visibleTexts(QQuickItem* root) {
    QStringList texts;
    // A hidden item cuts off its whole subtree, since Qt Quick visibility is inherited.
    if (!root->isVisible())
        return texts;
    if (root->inherits("QQuickText"))
        texts.append(root->property("text").toString());
    for (QQuickItem* child : root->childItems())
        texts.append(visibleTexts(child));
    return texts;
}

void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void click(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void resizeWidth(QQuickWindow* window, int width) {
    window->resize(width, window->height());
    // The test waits until the content item has actually taken the new width before laying out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->contentItem()->width() == width; })) << "width " << width;
    // Grabbing a frame polishes every item first, the layouts included.
    window->grabWindow();
}

QRect sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

QRect inkBounds(const QImage& image, const QRect& area, const QColor& background, int tolerance) {
    QRect bounds;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel is ink when any one channel differs by more than tolerance. With a white
            // background and tolerance 60, a pixel of (190, 255, 255) counts, because its red
            // differs by 65. Uniting with an empty QRect yields just that pixel, so the first hit
            // starts the bounds.
            if (std::abs(pixel.red() - background.red()) > tolerance
                || std::abs(pixel.green() - background.green()) > tolerance
                || std::abs(pixel.blue() - background.blue()) > tolerance)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

void expectSpinnerDrawn(const QImage& image, const QQuickItem* button) {
    const QRect face = sceneRect(button);
    const QColor fill = image.pixelColor(face.left() + 4, face.center().y());
    // The search area is inset 3 pixels from each edge of the face, and it is compared against the
    // sampled fill with a tolerance of 40.
    const QRect ink = inkBounds(image, face.adjusted(3, 3, -3, -3), fill, 40);
    ASSERT_FALSE(ink.isEmpty()) << "nothing but the fill is drawn";
    EXPECT_GE(ink.width(), 12);
    EXPECT_GE(ink.height(), 12);
    // The ink's centre must lie within 2 pixels of the face's centre on each axis.
    EXPECT_LE(std::abs(ink.center().x() - face.center().x()), 2) << "centred";
    EXPECT_LE(std::abs(ink.center().y() - face.center().y()), 2);
    int light = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            light += image.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(light, 8) << "light strokes, like the label";
}

} // namespace wxtest

namespace wxtest {

QString accessibleText(QQuickItem* item, QAccessible::Text text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    // An item with no accessible interface reads as an empty string.
    return accessible ? accessible->text(text) : QString();
}

} // namespace wxtest
