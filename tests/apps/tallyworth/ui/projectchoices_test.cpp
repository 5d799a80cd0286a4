// The picker's entries: "Select project" then the projects, in step with the list.
#include "tallyworth/ui/projectchoices.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using tallyworth::ProjectListModel;
using tallyworth::TimeProject;
using tallyworth::ui::ProjectChoices;

namespace {

QList<TimeProject> projects(std::initializer_list<std::pair<std::int64_t, QString>> entries) {
    QList<TimeProject> list;
    for (const auto& [id, name] : entries)
        list.append({.id = id, .projectCode = std::nullopt, .name = name, .status = std::nullopt});
    return list;
}

// The value of a role of an entry, by the role's name.
QVariant entry(const ProjectChoices& choices, int row, const QByteArray& role) {
    return choices.data(choices.index(row), choices.roleNames().key(role));
}

QStringList names(const ProjectChoices& choices) {
    QStringList list;
    for (int row = 0; row < choices.rowCount(); ++row)
        list.append(entry(choices, row, "name").toString());
    return list;
}

class ProjectChoicesTest : public ::testing::Test {
protected:
    ProjectListModel list;
    ProjectChoices choices;
    // Fails the test (aborts it) on anything a view could not follow.
    QAbstractItemModelTester tester{&choices, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(ProjectChoicesTest, SelectProjectComesFirstAndStandsForNoProject) {
    EXPECT_EQ(names(choices), QStringList{u"Select project"_s}) << "no list yet";
    EXPECT_EQ(choices.selectedRow(), 0);

    list.setProjects(projects({{7, u"Alpha"_s}, {9, u"Beta"_s}}));
    choices.setProjects(&list);
    EXPECT_EQ(names(choices), (QStringList{u"Select project"_s, u"Alpha"_s, u"Beta"_s}));
    EXPECT_FALSE(entry(choices, 0, "id").isValid());
    EXPECT_EQ(entry(choices, 2, "id").toLongLong(), 9);

    struct Case {
        QVariant selected;
        int row;
    };
    const Case cases[] = {{QVariant(), 0}, {QVariant(qint64(7)), 1}, {QVariant(9), 2}, {QVariant(qint64(8)), -1}};
    for (const Case& c : cases) {
        choices.setSelectedID(c.selected);
        EXPECT_EQ(choices.selectedRow(), c.row) << c.selected.toString().toStdString();
    }
}

TEST_F(ProjectChoicesTest, FollowsTheListAndTheSelectionsPlaceInIt) {
    list.setProjects(projects({{7, u"Alpha"_s}, {9, u"Beta"_s}}));
    choices.setProjects(&list);
    choices.setSelectedID(qint64(9));
    QSignalSpy changedRows(&choices, &ProjectChoices::dataChanged);
    QSignalSpy resets(&choices, &ProjectChoices::modelReset);
    QSignalSpy selection(&choices, &ProjectChoices::selectedRowChanged);

    // Renamed in place: the entry after "Select project" changes, nothing resets.
    list.setProjects(projects({{7, u"Alpha"_s}, {9, u"Beta 2"_s}}));
    ASSERT_EQ(changedRows.size(), 1);
    EXPECT_EQ(changedRows.front().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(names(choices).back(), u"Beta 2"_s);

    // Another order, one more in front: the selection's entry moves with it.
    list.setProjects(projects({{5, u"New"_s}, {9, u"Beta 2"_s}, {7, u"Alpha"_s}}));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(names(choices), (QStringList{u"Select project"_s, u"New"_s, u"Beta 2"_s, u"Alpha"_s}));
    EXPECT_EQ(choices.selectedRow(), 2);
    EXPECT_GE(selection.size(), 1);

    // The selected project gone from the list.
    list.setProjects(projects({{5, u"New"_s}}));
    EXPECT_EQ(choices.selectedRow(), -1);
    list.setProjects({});
    EXPECT_EQ(names(choices), QStringList{u"Select project"_s}) << "an empty list offers only Select project";
}
