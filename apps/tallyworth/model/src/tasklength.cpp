/*
 * Measures a task's length in Unicode code points, after trimming leading and trailing blanks.
 */
#include "tallyworth/model/tasklength.h"

#include "spacetrimming.h"

#include <QList>

namespace tallyworth {

qsizetype taskLength(const QString& task) {
    return trimmingSpaces(task).toUcs4().size();
}

} // namespace tallyworth
