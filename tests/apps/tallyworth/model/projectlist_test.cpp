// The projects as a list model: its rows and roles, and what views hear of a change.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/projectlistmodel.h"

#include "timeservice/testing/testserver.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using modeltest::ModelWorld;
using tallyworth::ProjectListModel;
using tallyworth::TimeStore;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

namespace {

// Collects what Qt's model tester finds wrong while it lives.
class ModelTestComplaints {
public:
    // The list is emptied before the handler goes in, so complaints from an earlier fixture never
    // reach this one; the handler it replaces is kept for the destructor.
    ModelTestComplaints() {
        collected().clear();
        previous_ = qInstallMessageHandler(&collect);
    }
    // Puts back the handler saved at construction, so messages outside the fixture reach it again.
    ~ModelTestComplaints() { qInstallMessageHandler(previous_); }
    const QStringList& list() const { return collected(); }

private:
    // A message handler is a plain function pointer and cannot reach an instance, so the messages
    // go to one function-local list that every instance shares.
    static QStringList& collected() {
        static QStringList messages;
        return messages;
    }
    // Only messages in the qt.modeltest category are kept; all others are dropped and not passed
    // on to the previous handler while this one is installed.
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QByteArrayView(context.category) == "qt.modeltest")
            collected().append(message);
    }

    QtMessageHandler previous_;
};

// A row as a view reads it: the value of each role, by role name.
QVariantMap row(const ProjectListModel& list, int row) {
    // Keys are role names, not role numbers; a role the model leaves unset is still inserted, as
    // an invalid QVariant, which is how the tests see an absent field.
    QVariantMap values;
    const auto roles = list.roleNames();
    for (auto role = roles.cbegin(); role != roles.cend(); ++role)
        values.insert(QString::fromUtf8(role.value()), list.data(list.index(row), role.key()));
    return values;
}

// Members are destroyed in reverse order, so the tester goes before the server and the world, and
// the complaint collector, declared first, outlives all of them.
class ProjectList : public ::testing::Test {
protected:
    // Clears shared cookies so that no session from an earlier test carries into this one.
    void SetUp() override { modeltest::clearSharedCookies(); }

    // Opens the model and puts its project list under Qt's model tester.
    TimeStore& openWatched() {
        // The tester of an earlier open is dropped before the world opens again, so it never
        // watches a list model that the new open replaces.
        tester.reset();
        TimeStore& model = world.open();
        // In Warning mode a failed check is logged under qt.modeltest rather than aborting;
        // ModelTestComplaints collects it, and each test ends by expecting that list to be empty.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.projectListModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
        return model;
    }
    void answerProjects(const QByteArray& body) {
        // The planned answer stands in for the service's project list; refreshProjects runs to
        // completion, so every signal it causes has fired before this returns.
        server.planFault(PlannedFault::answer(u"api/projects"_s, 200, body));
        wxtest::run(world.model().refreshProjects());
    }

    ModelTestComplaints complaints;
    TestServer server;
    ModelWorld world{server.baseURL()};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(ProjectList, EachRowIsAProjectWithARolePerField) {
    const TimeStore& model = openWatched();
    answerProjects(R"({"projects":[{"id":5,"name":"Ops","project_code":"OPS","status":"active"},)"
                   R"({"id":6,"name":"Docs"}]})");
    const ProjectListModel& list = *world.model().projectListModel();
    ASSERT_EQ(list.rowCount(), 2);
    // The id comes back as a qint64, and the JSON field project_code is read through the
    // projectCode role.
    EXPECT_EQ(row(list, 0), (QVariantMap{{u"id"_s, qint64(5)},
                                         {u"projectCode"_s, u"OPS"_s},
                                         {u"name"_s, u"Ops"_s},
                                         {u"status"_s, u"active"_s}}));
    const QVariantMap second = row(list, 1);
    EXPECT_EQ(second[u"id"_s], qint64(6));
    EXPECT_EQ(second[u"name"_s], u"Docs"_s);
    EXPECT_FALSE(second[u"projectCode"_s].isValid()) << "absent reads as undefined";
    EXPECT_FALSE(second[u"status"_s].isValid());
    // The list model reads the same projects the model holds, in the same order.
    EXPECT_EQ(list.projects(), model.projects());
    // How a picker finds the model's selection among the rows.
    for (const auto& [id, expected] :
         {std::pair(QVariant(qint64(6)), 1), std::pair(QVariant(5.0), 0), std::pair(QVariant(), -1),
          std::pair(QVariant(qint64(7)), -1), std::pair(QVariant(u"Ops"_s), -1)})
        EXPECT_EQ(list.rowOf(id), expected) << id.toString().toStdString();
    EXPECT_EQ(complaints.list(), QStringList());
}

TEST_F(ProjectList, ViewsHearOfAChangeOnlyWhenAProjectReallyChanges) {
    TimeStore& model = openWatched();
    const ProjectListModel* list = model.projectListModel();
    QSignalSpy resets(list, &ProjectListModel::modelReset);
    QSignalSpy changedRows(list, &ProjectListModel::dataChanged);
    QSignalSpy projectsChanged(&model, &TimeStore::projectsChanged);
    // resets is the expected number of modelReset signals for the step.
    struct Step {
        const char* what;
        QByteArray projects;
        int resets;
        // The first and last row of the one change of rows in place, if any.
        std::optional<std::pair<int, int>> changed;
    };
    // A name written as e followed by a combining acute counts as the same as é, so it raises
    // nothing. An empty project_code where there was none counts as a change to row 1. Two changed
    // rows come as a single dataChanged for rows 0 to 1. A new order, an added row or an empty
    // list each give one reset.
    const std::vector<Step> steps = {
        {"the first list",
         R"([{"id":1,"name":"Caf\u00e9","status":"active"},{"id":2,"name":"Docs"}])",
         1,
         {}},
        {"the same list",
         R"([{"id":1,"name":"Caf\u00e9","status":"active"},{"id":2,"name":"Docs"}])",
         0,
         {}},
        {"a name written decomposed",
         R"([{"id":1,"name":"Cafe\u0301","status":"active"},{"id":2,"name":"Docs"}])",
         0,
         {}},
        {"a status", R"([{"id":1,"name":"Cafe\u0301","status":"closed"},{"id":2,"name":"Docs"}])",
         0, std::pair(0, 0)},
        {"a code appears",
         R"([{"id":1,"name":"Cafe\u0301","status":"closed"},{"id":2,"name":"Docs","project_code":""}])",
         0, std::pair(1, 1)},
        {"both rows", R"([{"id":1,"name":"Ops"},{"id":2,"name":"Guide"}])", 0, std::pair(0, 1)},
        {"another order", R"([{"id":2,"name":"Guide"},{"id":1,"name":"Ops"}])", 1, {}},
        {"a row more",
         R"([{"id":2,"name":"Guide"},{"id":1,"name":"Ops"},{"id":3,"name":"New"}])",
         1,
         {}},
        {"no projects", "[]", 1, {}},
    };
    for (const Step& step : steps) {
        // The spies are cleared before each step, so every count below belongs to that step alone.
        resets.clear();
        changedRows.clear();
        projectsChanged.clear();
        answerProjects(R"({"projects":)" + step.projects + "}");
        EXPECT_EQ(resets.count(), step.resets) << step.what;
        // The test stops here on a mismatch, so first() below is never read from an empty spy.
        ASSERT_EQ(changedRows.count(), step.changed ? 1 : 0) << step.what;
        if (step.changed) {
            // Arguments 0 and 1 of dataChanged are the top-left and bottom-right indexes of the
            // change.
            EXPECT_EQ(changedRows.first()[0].value<QModelIndex>().row(), step.changed->first)
                << step.what;
            EXPECT_EQ(changedRows.first()[1].value<QModelIndex>().row(), step.changed->second)
                << step.what;
        }
        // projectsChanged fires once for each reset or in-place change and never otherwise; for "a
        // status" that is 0 + 1 = 1, and for "the same list" it is 0.
        EXPECT_EQ(projectsChanged.count(), step.resets + changedRows.count()) << step.what;
        EXPECT_EQ(list->projects(), model.projects()) << step.what;
    }
    EXPECT_EQ(complaints.list(), QStringList());
}

TEST_F(ProjectList, TheRowsFollowTheCacheSignInAndSignOut) {
    // The cache is filled before the model opens, so the list is restored from it at open, with
    // ids written as strings.
    world.defaults().set(R"([{"id":"7","name":"Seven"},{"id":"8","name":"Eight"}])",
                         tallyworth::caches::projectsKey);
    TimeStore& model = openWatched();
    const ProjectListModel& list = *model.projectListModel();
    ASSERT_EQ(list.rowCount(), 2) << "restored from the cache";
    EXPECT_EQ(row(list, 1)[u"name"_s], u"Eight"_s);

    const timeservice::SeedUser& user = server.users().first();
    wxtest::run(model.signIn(user.email, user.password));
    ASSERT_EQ(model.phase(), TimeStore::Phase::ready);
    ASSERT_FALSE(model.projects().isEmpty());
    // After sign-in the cached rows are replaced by the service's projects, row by row in the
    // model's order.
    ASSERT_EQ(list.rowCount(), model.projects().size());
    for (int i = 0; i < list.rowCount(); ++i)
        EXPECT_EQ(row(list, i)[u"name"_s], model.projects()[i].name);

    wxtest::run(model.signOut());
    // Signing out empties the list.
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(complaints.list(), QStringList());
}
