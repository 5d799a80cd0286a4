#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// The named system colours the screens use, in one palette (QML: WXColors.teal). The
// foreground levels are the window text colour of the application palette at falling
// opacities, so they follow a light or dark desktop.
class WXSystemColors : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WXColors)
    QML_SINGLETON
    Q_PROPERTY(QColor indigo READ indigo CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor tertiary READ tertiary CONSTANT)
    Q_PROPERTY(QColor quaternary READ quaternary CONSTANT)

public:
    static QColor indigo() { return QColor(0x58, 0x56, 0xD6); }
    static QColor teal() { return QColor(0x30, 0xB0, 0xC7); }
    static QColor green() { return QColor(0x34, 0xC7, 0x59); }
    static QColor orange() { return QColor(0xFF, 0x95, 0x00); }
    static QColor red() { return QColor(0xFF, 0x3B, 0x30); }
    static QColor secondary() { return foreground(0.50); }
    static QColor tertiary() { return foreground(0.26); }
    static QColor quaternary() { return foreground(0.10); }

private:
    static QColor foreground(double opacity);
};

} // namespace wx::ui
