#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// Describes a product of the Orvane suite (the products the Wexfield kit serves) to
// OrvaneAppShell.
struct ProductBrand {
    Q_GADGET
    QML_VALUE_TYPE(productBrand)
    Q_PROPERTY(QString product MEMBER product CONSTANT)
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString tagline MEMBER tagline CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString baseURLString MEMBER baseURLString CONSTANT)

public:
    QString product;
    QString displayName;
    QString tagline;
    QColor accent;
    QString symbol;
    QString baseURLString;
};

} // namespace wx::ui
