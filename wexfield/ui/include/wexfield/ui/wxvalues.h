/*
 * Gives QML factory calls for the kit's gadget value types. Each invokable takes the fields in
 * declaration order and brace-initialises the struct.
 */
#pragma once

#include "wexfield/ui/productbrand.h"
#include "wexfield/ui/wxtheme.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// Builds the kit's value types from QML, which cannot construct them itself:
// WX.theme(WXColors.teal, "Tallyworth"), WX.productBrand(...), WX.orvaneDefault.
class WXValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WX)
    QML_SINGLETON
    Q_PROPERTY(wx::ui::WXTheme orvaneDefault READ orvaneDefault CONSTANT)

public:
    // Returns by value, so QML receives a copy of the shared default rather than the default
    // itself.
    static WXTheme orvaneDefault() { return WXTheme::orvaneDefault(); }
    Q_INVOKABLE static wx::ui::WXTheme theme(const QColor& accent, const QString& brandName) {
        return {accent, brandName};
    }
    Q_INVOKABLE static wx::ui::ProductBrand productBrand(const QString& product,
                                                        const QString& displayName,
                                                        const QString& tagline, const QColor& accent,
                                                        const QString& symbol,
                                                        const QString& baseURLString) {
        // Braced initialisation fills the members in declaration order, so these parameters must
        // keep ProductBrand's field order.
        return {product, displayName, tagline, accent, symbol, baseURLString};
    }
};

} // namespace wx::ui
