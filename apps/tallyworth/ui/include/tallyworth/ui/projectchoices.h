#pragma once

#include "tallyworth/model/projectlistmodel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// The project picker's entries: "Select project", which stands for no selection, then the
// model's projects in their order, with the project list's roles (the first entry's id
// and other fields are undefined). selectedRow is the entry of selectedID: 0 for none,
// -1 for an id the list lacks. The picker shows textRole "name" and keeps valueRole "id".
class ProjectChoices : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallyworth::ProjectListModel* projects READ projects WRITE setProjects NOTIFY projectsChanged)
    Q_PROPERTY(QVariant selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)

public:
    explicit ProjectChoices(QObject* parent = nullptr);

    ProjectListModel* projects() const { return projects_; }
    void setProjects(ProjectListModel* projects);
    QVariant selectedID() const { return selectedID_; }
    void setSelectedID(const QVariant& id);
    int selectedRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void projectsChanged();
    void selectedIDChanged();
    void selectedRowChanged();

private:
    QPointer<ProjectListModel> projects_;
    QVariant selectedID_;
};

} // namespace tallyworth::ui
