/*
 * Turns an Action's shortcut value into key-sequence text in the platform's native notation.
 */
#include "wexfield/ui/wxshortcuts.h"

#include <QKeySequence>

namespace wx::ui {

QString WXShortcuts::nativeText(const QVariant& shortcut) {
    QKeySequence sequence;
    // The exact types are checked first because a string could also pass canConvert<int>. An
    // unmatched value leaves the sequence empty, which yields empty text.
    if (shortcut.metaType() == QMetaType::fromType<QKeySequence>())
        sequence = shortcut.value<QKeySequence>();
    else if (shortcut.metaType() == QMetaType::fromType<QString>())
        sequence = QKeySequence::fromString(shortcut.toString(), QKeySequence::PortableText);
    else if (shortcut.canConvert<int>())
        sequence = QKeySequence(QKeySequence::StandardKey(shortcut.toInt()));
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace wx::ui
