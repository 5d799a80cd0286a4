#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// The system symbols the screens name, drawn from a freely licensed icon font
// (Material Icons). The one table from symbol names to glyphs lives in wxsymbols.cpp.
class WXSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    // The glyph for a system symbol name; empty for a name the table does not know.
    Q_INVOKABLE static QString glyph(const QString& systemName);
    static QString fontFamily();
    // The size of a symbol set beside text of the given pixel size, as labels set it.
    Q_INVOKABLE static int pixelSizeBeside(int textPixelSize);
    // Adds the icon font to the application's fonts, once, whatever the calls, after the
    // system's fonts (which it reads first, the slow part); call after the application
    // object exists, from any thread.
    static void loadFont();
};

} // namespace wx::ui
