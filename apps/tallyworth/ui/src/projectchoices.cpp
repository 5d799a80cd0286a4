/*
 * Shows the project list with one extra entry, "Select project", at row 0, so list row n appears
 * here as row n + 1. The list's edits in place are passed on with that shift, and any change that
 * adds, removes, moves or reorders rows is turned into a full reset of these entries. The selected
 * ID is kept separately, and its row is worked out on each read. Every change of the list or the
 * selection announces selectedRow again.
 */
#include "tallyworth/ui/projectchoices.h"

#include <QCoreApplication>

namespace tallyworth::ui {

ProjectChoices::ProjectChoices(QObject* parent) : QAbstractListModel(parent) {}

void ProjectChoices::setProjects(ProjectListModel* projects) {
    if (projects == projects_)
        return;
    // The old list's rows stay visible until the reset begins, and the new list's rows appear only
    // once it ends.
    beginResetModel();
    // Drops every connection of the old list to this object, including the ones made below.
    if (projects_)
        projects_->disconnect(this);
    projects_ = projects;
    if (projects_) {
        // The list changes its rows in place or resets; anything that moves rows resets
        // these entries too, which is always sound.
        connect(projects_, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                    // Shifted by one for the leading entry: list rows 0 to 2 become rows 1 to 3
                    // here.
                    Q_EMIT dataChanged(index(first.row() + 1), index(last.row() + 1), roles);
                    Q_EMIT selectedRowChanged();
                });
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] {
            endResetModel();
            Q_EMIT selectedRowChanged();
        };
        connect(projects_, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(projects_, &QAbstractItemModel::modelReset, this, end);
        connect(projects_, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(projects_, &QAbstractItemModel::rowsInserted, this, end);
        connect(projects_, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(projects_, &QAbstractItemModel::rowsRemoved, this, end);
        connect(projects_, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        connect(projects_, &QAbstractItemModel::rowsMoved, this, end);
        connect(projects_, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(projects_, &QAbstractItemModel::layoutChanged, this, end);
        // A destroyed list is dropped through the same path, so the views reset to the single
        // "Select project" entry.
        connect(projects_, &QObject::destroyed, this, [this] { setProjects(nullptr); });
    }
    endResetModel();
    Q_EMIT projectsChanged();
    Q_EMIT selectedRowChanged();
}

void ProjectChoices::setSelectedID(const QVariant& id) {
    // A change of validity counts as a change even if the two values compare equal.
    if (id == selectedID_ && id.isValid() == selectedID_.isValid())
        return;
    selectedID_ = id;
    Q_EMIT selectedIDChanged();
    Q_EMIT selectedRowChanged();
}

int ProjectChoices::selectedRow() const {
    // No selection, whether invalid or null, selects the leading entry.
    if (!selectedID_.isValid() || selectedID_.isNull())
        return 0;
    const int row = projects_ ? projects_->rowOf(selectedID_) : -1;
    // An ID the list does not hold gives -1. Otherwise the list row is shifted, so list row 2
    // gives row 3.
    return row < 0 ? -1 : row + 1;
}

int ProjectChoices::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1 + (projects_ ? projects_->rowCount() : 0);
}

QVariant ProjectChoices::data(const QModelIndex& index, int role) const {
    // With no list, rowCount is 1, so any row above 0 fails this check; the line after it can
    // therefore rely on projects_ being set.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.row() > 0)
        return projects_->data(projects_->index(index.row() - 1), role);
    // The first entry is named "Select project".
    if (role == ProjectListModel::NameRole || role == Qt::DisplayRole)
        return QCoreApplication::translate("PunchHome", "Select project");
    // Every role of the leading entry other than its name and display text is undefined.
    return {};
}

QHash<int, QByteArray> ProjectChoices::roleNames() const {
    // The project list's roles, whichever list is set (or none).
    static const QHash<int, QByteArray> names = ProjectListModel().roleNames();
    // Built once, from a default-made list, so the role names are the same with no list set.
    return names;
}

} // namespace tallyworth::ui
