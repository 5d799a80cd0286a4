#pragma once

#include "tallyworth/api/timerecords.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace tallyworth {

// The projects as a list model for views: one row per project in the service's order,
// one role per field of the project record, named as the field ("id", "projectCode",
// "name", "status"; absent values are undefined). A picker shows textRole "name" and
// keeps valueRole "id".
class ProjectListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // One role per field of the project record, in the record's order.
    enum Role { IdRole = Qt::UserRole + 1, ProjectCodeRole, NameRole, StatusRole };

    explicit ProjectListModel(QObject* parent = nullptr);

    const QList<TimeProject>& projects() const { return projects_; }
    // Takes the list. The same projects in the same order change their rows in place,
    // any other list resets the model. Returns whether a project really changed (field by
    // field, texts by canonical equivalence); only such a change is announced to views.
    bool setProjects(QList<TimeProject> projects);
    // The row of the project with that id; -1 for none (undefined, or an id the list lacks).
    Q_INVOKABLE int rowOf(const QVariant& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<TimeProject> projects_;
};

} // namespace tallyworth
