/*
 * Builds the running app's time store from the time database under the user's generic data folder,
 * the given HTTP client and the standard user defaults, and turns a disk failure into the store's
 * last error.
 */
#include "tallyworth/app/livetimestore.h"

#include "tallyworth/app/timedatabase.h"

#include "os/userdefaults/userdefaults.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace tallyworth {

std::unique_ptr<TimeStore> makeLiveTimeStore(std::shared_ptr<wx::HTTPClient> client) {
    OpenedDatabase opened =
        openTimeDatabase(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    auto store = std::make_unique<TimeStore>(std::move(opened.database), std::move(client),
                                             os::UserDefaults::standard());
    // openTimeDatabase has already fallen back to an in-memory database here, so the store works
    // but keeps nothing on disk.
    if (opened.failure)
        store->setLastError(QCoreApplication::translate("TimeStore", "Disk store unavailable: %1")
                                .arg(*opened.failure));
    return store;
}

} // namespace tallyworth
