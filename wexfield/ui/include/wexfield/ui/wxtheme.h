#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// A product's look: the accent colour its screens use and the brand name it shows.
// Views read it from the nearest enclosing WXThemeEnvironment (QML: WXTheme.theme).
struct WXTheme {
    Q_GADGET
    QML_VALUE_TYPE(wxTheme)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QString brandName MEMBER brandName)

public:
    QColor accent;
    QString brandName;

    // The Orvane suite's look: indigo and "Quiltmoor", the workspace name users sign in
    // to. Built once, on first use, from any thread.
    static const WXTheme& orvaneDefault();
};

} // namespace wx::ui
