#include "tallyworth/ui/taskvalidator.h"

#include "tallyworth/model/tasklength.h"

namespace tallyworth::ui {

int TaskValidator::longest() { return int(longestTask); }

int TaskValidator::length(const QString& task) { return int(taskLength(task)); }

QValidator::State TaskValidator::validate(QString& input, int& position) const {
    // What an edit inserted ends at the cursor: characters go from there back until the
    // task fits.
    QString fitted = input;
    int cursor = position;
    while (taskLength(fitted) > longestTask) {
        if (cursor == 0)
            return Invalid;
        const bool pair = cursor > 1 && fitted[cursor - 1].isLowSurrogate() && fitted[cursor - 2].isHighSurrogate();
        const int width = pair ? 2 : 1;
        cursor -= width;
        fitted.remove(cursor, width);
    }
    input = fitted;
    position = cursor;
    return Acceptable;
}

} // namespace tallyworth::ui
