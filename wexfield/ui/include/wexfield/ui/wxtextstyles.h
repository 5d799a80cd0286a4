#pragma once

#include <QFont>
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
    // The advance of the font's widest digit, rounded up: the width every digit of a
    // figure takes so that changing numbers keep their width. Main thread only.
    Q_INVOKABLE static qreal widestDigit(const QFont& font);
};

} // namespace wx::ui
