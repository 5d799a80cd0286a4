/*
 * Holds the project list shown and the selected project, and caches the list in user defaults.
 * restore shows the cached list and take shows a fresh one and writes it back. Both go through
 * show, which selects the first project when nothing is selected yet.
 */
#include "tallyworth/model/projectcatalog.h"

#include "tallyworth/model/caches.h"

#include "os/userdefaults/userdefaults.h"

namespace tallyworth {

ProjectCatalog::ProjectCatalog(os::UserDefaults& cache, QObject* parent)
    : QObject(parent)
    , cache_(cache) {}

void ProjectCatalog::select(std::optional<qint64> id) {
    // Choosing the project already selected emits nothing.
    if (id == selectedProjectID_)
        return;
    selectedProjectID_ = id;
    Q_EMIT selectedProjectIDChanged();
}

void ProjectCatalog::restore() {
    const std::optional<QByteArray> data = cache_.data(caches::projectsKey);
    if (!data)
        return;
    // A cache that fails to decode is ignored and leaves the current list.
    std::optional<QList<TimeProject>> cached = caches::decodeProjects(*data);
    if (cached)
        show(std::move(*cached));
}

void ProjectCatalog::take(QList<TimeProject> projects) {
    show(std::move(projects));
    if (const std::optional<QByteArray> data = caches::encodeProjects(this->projects()))
        cache_.set(*data, caches::projectsKey);
}

void ProjectCatalog::clear() {
    // The selection and the cached list are left untouched.
    if (list_.setProjects({}))
        Q_EMIT projectsChanged();
}

void ProjectCatalog::show(QList<TimeProject> projects) {
    if (list_.setProjects(std::move(projects)))
        Q_EMIT projectsChanged();
    // An existing selection is kept even when its id is no longer in the new list.
    if (!selectedProjectID_ && !this->projects().isEmpty())
        select(this->projects().first().id);
}

} // namespace tallyworth
