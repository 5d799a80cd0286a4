/*
 * Holds the kit's spacing steps and corner radii as compile-time constants that C++ can use
 * directly. Each one is also exposed as a constant property of a QML singleton, through a private
 * getter that returns it. Both sides therefore read the same constant, and changing a value here
 * changes it for C++ and QML at once.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// The kit's spacing steps, in layout points (QML: WXSpacing.l).
class WXSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double xxs READ readXxs CONSTANT)
    Q_PROPERTY(double xs READ readXs CONSTANT)
    Q_PROPERTY(double s READ readS CONSTANT)
    Q_PROPERTY(double m READ readM CONSTANT)
    Q_PROPERTY(double l READ readL CONSTANT)
    Q_PROPERTY(double xl READ readXl CONSTANT)
    Q_PROPERTY(double xxl READ readXxl CONSTANT)

public:
    static constexpr double xxs = 2;
    static constexpr double xs = 4;
    static constexpr double s = 8;
    static constexpr double m = 12;
    static constexpr double l = 16;
    static constexpr double xl = 24;
    static constexpr double xxl = 32;

private:
    // These getters exist only because Q_PROPERTY needs a READ member, and each returns its
    // constant unchanged.
    double readXxs() const { return xxs; }
    double readXs() const { return xs; }
    double readS() const { return s; }
    double readM() const { return m; }
    double readL() const { return l; }
    double readXl() const { return xl; }
    double readXxl() const { return xxl; }
};

// The kit's corner radii, in layout points (QML: WXRadius.l).
class WXRadius : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double s READ readS CONSTANT)
    Q_PROPERTY(double m READ readM CONSTANT)
    Q_PROPERTY(double l READ readL CONSTANT)

public:
    // The large radius matches WXSpacing::l, both 16 points.
    static constexpr double s = 6;
    static constexpr double m = 10;
    static constexpr double l = 16;

private:
    double readS() const { return s; }
    double readM() const { return m; }
    double readL() const { return l; }
};

} // namespace wx::ui
