/*
 * Hides an error that did not reach the service, or shows the given wording in place of it.
 */
#include "tallyworth/ui/shownerror.h"

namespace tallyworth::ui {

QVariant shownError(const TimeStore* store, const std::optional<QString>& unreachedWording) {
    if (!store || !store->lastError())
        return {};
    if (!store->lastErrorUnreached())
        return *store->lastError();
    return unreachedWording ? QVariant(*unreachedWording) : QVariant();
}

} // namespace tallyworth::ui
