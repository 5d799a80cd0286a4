#pragma once

#include "tallyworth/api/timerecords.h"
#include "tallyworth/model/projectlistmodel.h"

#include <QObject>

#include <optional>

namespace os {
class UserDefaults;
}

namespace tallyworth {

// The projects a user can clock in on, the one selected, and their cache between runs.
class ProjectCatalog : public QObject {
    Q_OBJECT

public:
    explicit ProjectCatalog(os::UserDefaults& cache, QObject* parent = nullptr);

    const QList<TimeProject>& projects() const { return list_.projects(); }
    ProjectListModel* listModel() { return &list_; }
    const std::optional<qint64>& selectedProjectID() const { return selectedProjectID_; }
    void select(std::optional<qint64> id);

    // The list cached by an earlier run, if any.
    void restore();
    // The service's list: shown and cached. Without a selection its first project is
    // selected.
    void take(QList<TimeProject> projects);
    // No projects shown (a sign-out); the cache and the selection stay.
    void clear();

Q_SIGNALS:
    void projectsChanged();
    void selectedProjectIDChanged();

private:
    void show(QList<TimeProject> projects);

    os::UserDefaults& cache_;
    ProjectListModel list_{this};
    std::optional<qint64> selectedProjectID_;
};

} // namespace tallyworth
