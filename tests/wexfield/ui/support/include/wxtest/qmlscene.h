#pragma once

#include <QAccessible>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace wxtest {

// One QML document whose root is a Window, shown on the offscreen platform. Call
// prepareQml() once per process (the test main does not) before the first scene.
class QmlScene {
public:
    // initialProperties set the root's (required) properties before completion.
    explicit QmlScene(const QByteArray& qml, const QVariantMap& initialProperties = {},
                      QQmlEngine* engine = nullptr);
    ~QmlScene();

    QQmlEngine& engine() { return *engine_; }
    QQuickWindow* window() const { return window_; }
    // The item, or window-owned object, with that objectName (fails the test when absent).
    template <class T = QQuickItem> T* find(const QString& objectName) const {
        return qobject_cast<T*>(findObject(objectName));
    }
    QObject* findObject(const QString& objectName) const;
    // Shows the window and waits until it is exposed and has rendered a frame.
    void show();
    // Saves the window's contents as <name>.png under the build tree's test output.
    QImage screenshot(const QString& name);

private:
    std::unique_ptr<QQmlEngine> ownEngine_;
    QQmlEngine* engine_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickWindow* window_ = nullptr;
};

// Saves a shown window's contents as <name>.png under the build tree's test output.
QImage screenshot(QQuickWindow* window, const QString& name);

// Picks the desktop style and loads the icon font, once.
void prepareQml();

// The QML text of an item's visible Text descendants, in tree order.
QStringList visibleTexts(QQuickItem* root);

// What assistive technologies read for an item: its name, or another of its texts.
QString accessibleText(QQuickItem* item, QAccessible::Text text = QAccessible::Name);

// Types ASCII text into the window's focused item, key by key.
void typeText(QWindow* window, const QString& text);

// Presses a mouse button at the centre of an item.
void click(QQuickItem* item);

// Resizes a shown window to width, as a user would, and lays out its items.
void resizeWidth(QQuickWindow* window, int width);

// An item's rectangle in its window's (and its screenshot's) coordinates.
QRect sceneRect(const QQuickItem* item);

// The bounds of the pixels inside area that differ from background by more than
// tolerance in a colour channel: what is drawn there. Empty when nothing is.
QRect inkBounds(const QImage& image, const QRect& area, const QColor& background, int tolerance = 60);

// Expects a spinner drawn at the centre of a busy filled button in a screenshot: light
// strokes, at least 12 pixels across, on the fill that the face shows at its edge.
void expectSpinnerDrawn(const QImage& image, const QQuickItem* button);

} // namespace wxtest
