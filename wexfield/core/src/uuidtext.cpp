/*
 * Formats a random Qt UUID without braces and in upper case.
 */
#include "wexfield/core/uuidtext.h"

#include <QUuid>

namespace wx {

QString newUUIDText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace wx
