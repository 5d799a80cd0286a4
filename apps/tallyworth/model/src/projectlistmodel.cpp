/*
 * Exposes the project list to views as a Qt list model with one role per record field. Roles and
 * role names are generated by walking the record's fields, and the static asserts tie the role
 * enum to those fields. setProjects resets the model only when the ids or their order change.
 * Otherwise it reports just the span of rows whose contents changed.
 */
#include "tallyworth/model/projectlistmodel.h"
#include "qmlvariant.h"

#include "wexfield/core/record.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

namespace tallyworth {

namespace {

// The roles follow the record's fields, in declaration order.
constexpr int firstFieldRole = ProjectListModel::IdRole;
constexpr auto projectFields = TimeProject::fields();
// The build fails if fields are added, removed or reordered without matching roles, including a
// check that the name role lands on the field "name".
static_assert(std::tuple_size_v<decltype(projectFields)> ==
              ProjectListModel::StatusRole - firstFieldRole + 1);
static_assert(std::string_view(std::get<ProjectListModel::NameRole - firstFieldRole>(projectFields).name) ==
              "name");

// Only ids are compared, in order; the four-iterator form also makes a difference in length count
// as a different set of rows.
bool sameRows(const QList<TimeProject>& a, const QList<TimeProject>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TimeProject& x, const TimeProject& y) { return x.id == y.id; });
}

} // namespace

ProjectListModel::ProjectListModel(QObject* parent)
    : QAbstractListModel(parent) {}

bool ProjectListModel::setProjects(QList<TimeProject> projects) {
    if (!sameRows(projects_, projects)) {
        beginResetModel();
        projects_ = std::move(projects);
        endResetModel();
        return true;
    }
    // One dataChanged signal covers the first to the last changed row. If rows 1 and 3 of 5
    // differ, rows 1 to 3 are reported, including the unchanged row 2.
    std::optional<qsizetype> first;
    qsizetype last = 0;
    for (qsizetype row = 0; row < projects.size(); ++row)
        if (!(projects_[row] == projects[row])) {
            first = first.value_or(row);
            last = row;
        }
    projects_ = std::move(projects);
    if (first)
        Q_EMIT dataChanged(index(int(*first)), index(int(last)));
    return first.has_value();
}

int ProjectListModel::rowOf(const QVariant& id) const {
    // project.id is compared with an optional, so an id that gives no whole number matches no row
    // and the result is -1.
    const std::optional<qint64> number = wholeNumber(id);
    const auto found =
        std::find_if(projects_.cbegin(), projects_.cend(),
                     [&](const TimeProject& project) { return project.id == number; });
    return found == projects_.cend() ? -1 : int(found - projects_.cbegin());
}

int ProjectListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(projects_.size());
}

QVariant ProjectListModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a child index gives an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TimeProject& project = projects_[index.row()];
    QVariant value;
    int fieldRole = firstFieldRole;
    // The counter advances with every field, so only the field whose position matches the role is
    // converted. A role outside the range leaves the variant empty.
    wx::forEachField<TimeProject>([&](const auto& field) {
        if (fieldRole++ == role)
            value = qmlVariant(project.*(field.member));
    });
    return value;
}

QHash<int, QByteArray> ProjectListModel::roleNames() const {
    QHash<int, QByteArray> names;
    int fieldRole = firstFieldRole;
    // The names are the record's field names, so views refer to roles as "name" and the other
    // fields by their own names.
    wx::forEachField<TimeProject>(
        [&](const auto& field) { names.insert(fieldRole++, field.name); });
    return names;
}

} // namespace tallyworth
