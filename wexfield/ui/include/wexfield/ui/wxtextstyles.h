#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// The platform's text styles as pixel sizes and weights, one step above the sizes of a
// 13-point body text so that they read well at Linux desktop densities (QML: WXText { textStyle:
// WXTextStyle.Headline }).
class WXTextStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Style { LargeTitle, Title, Title2, Title3, Headline, Body, Callout, Subheadline, Footnote, Caption };
    Q_ENUM(Style)

    Q_INVOKABLE static int pixelSize(wx::ui::WXTextStyle::Style style);
    Q_INVOKABLE static int weight(wx::ui::WXTextStyle::Style style);
    // Loads the font of every style (in the application's font family) ahead of the texts
    // that use them; meant for a moment the main thread would otherwise wait, such as
    // while QML compiles on its loader thread.
    static void loadFonts();
    // The other fonts texts in these styles ask for, the small styles' (which screens use
    // most) first: each style at the emphasis weights screens give it, and the symbol font
    // at the size a label sets beside it. For a caller that loads them one at a time
    // (load) while it would otherwise wait.
    static QList<QFont> emphasisAndSymbolFonts();
    // Loads the font and lays out a line in it, so that the first text in it lays out
    // without either (main thread only: Qt keeps its fonts per thread).
    static void load(const QFont& font);
    // Figures whose width stays as their digits change (main thread only):
    // the advance of the font's widest digit, rounded up, which every digit then takes;
    Q_INVOKABLE static qreal widestDigit(const QFont& font);
    // whether the font's digits already share one advance, as most interface fonts' do;
    Q_INVOKABLE static bool hasEqualDigits(const QFont& font);
    // the font to set figures in: without kerning, so a digit's advance is its own.
    Q_INVOKABLE static QFont figureFont(QFont font);
};

} // namespace wx::ui
