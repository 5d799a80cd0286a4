/*
 * Compile-time tests that the coders use to pick a branch. Each one matches only the exact
 * template, so const or reference types do not count, and a QMap keyed by anything but QString is
 * not a text map.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <type_traits>

namespace wx {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> inline constexpr bool isOptional = IsOptional<T>::value;

template <class T> struct IsList : std::false_type {};
template <class T> struct IsList<QList<T>> : std::true_type {};
template <class T> inline constexpr bool isList = IsList<T>::value;

template <class T> struct IsTextMap : std::false_type {};
template <class T> struct IsTextMap<QMap<QString, T>> : std::true_type {};
template <class T> inline constexpr bool isTextMap = IsTextMap<T>::value;

// This depends on T, so a static_assert on it fires only when the branch that uses it is
// instantiated, not when the template is defined.
template <class T> inline constexpr bool dependentFalse = false;

} // namespace wx
