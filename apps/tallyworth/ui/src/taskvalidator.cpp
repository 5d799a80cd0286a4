#include "tallyworth/ui/taskvalidator.h"

#include "tallyworth/model/tasklength.h"

#include <QList>

namespace tallyworth::ui {

int TaskValidator::longest() { return int(longestTask); }

int TaskValidator::length(const QString& task) { return int(taskLength(task)); }

QValidator::State TaskValidator::validate(QString& input, int& position) const {
    if (taskLength(input) <= longestTask)
        return Acceptable;
    // What an edit inserted ends at the cursor: the fewest characters before it go that
    // make the task fit. The fewer go, the longer the task, so halving finds that count
    // without counting a long paste again for each character it loses.
    QList<int> starts; // where each character before the cursor starts, nearest first
    for (int at = position; at > 0;) {
        at -= at > 1 && input[at - 1].isLowSurrogate() && input[at - 2].isHighSurrogate() ? 2 : 1;
        starts.append(at);
    }
    const auto without = [&](qsizetype count) { return input.left(starts[count - 1]) + input.mid(position); };
    if (starts.isEmpty() || taskLength(without(starts.size())) > longestTask)
        return Invalid;
    qsizetype fewest = 1;
    qsizetype enough = starts.size();
    while (fewest < enough) {
        const qsizetype middle = (fewest + enough) / 2;
        if (taskLength(without(middle)) <= longestTask)
            enough = middle;
        else
            fewest = middle + 1;
    }
    input = without(enough);
    position = starts[enough - 1];
    return Acceptable;
}

} // namespace tallyworth::ui
