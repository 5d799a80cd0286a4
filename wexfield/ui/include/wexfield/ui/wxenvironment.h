#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqml.h>

#include <optional>

namespace wx::ui {

// One environment value carried down the item tree, as an attached object: a read gives
// the value of the nearest item (itself included) that set one, else nothing; a set holds
// for the item's whole subtree. The lookup follows parent items, then an item's window
// (other objects: their QObject parent), and follows reparenting.
//
// A subclass is one QML attached type with typed properties over value()/set(); it passes
// its own of() so that the lookup finds environments of the same kind.
class WXEnvironment : public QObject {
    Q_OBJECT

public:
    using Lookup = WXEnvironment* (*)(QObject* owner);

    // The value set here or on the nearest enclosing item; invalid when none set one.
    QVariant value() const;

Q_SIGNALS:
    // The value read here may have changed.
    void changed();

protected:
    WXEnvironment(QObject* owner, Lookup lookup);
    void set(QVariant value);
    void reset();

private:
    void followEnclosing();
    void enclosingChanged();

    QObject* owner_;
    Lookup lookup_;
    std::optional<QVariant> own_;
    QPointer<WXEnvironment> enclosing_;
    QMetaObject::Connection enclosingConnection_;
};

// The attached environment E of owner, made on first use: the same object that QML gives
// for E's attached property on owner.
template <class E> E* attachedEnvironment(QObject* owner) {
    const auto attach = reinterpret_cast<QQmlAttachedPropertiesFunc>(&E::qmlAttachedProperties);
    return static_cast<E*>(qmlAttachedPropertiesObject(owner, attach, true));
}

} // namespace wx::ui
