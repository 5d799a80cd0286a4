/*
 * Tests ProjectCatalog, which holds the project list and the selected project and caches the list
 * in a UserDefaults file. take() replaces the list and selects its first project only when nothing
 * is selected yet. restore() reads the cached list back in a later run, and clear() empties the
 * shown list but leaves both the cache and the selection. Each test uses its own temporary
 * defaults file.
 */
#include "tallyworth/model/caches.h"
#include "tallyworth/model/projectcatalog.h"

#include "os/userdefaults/userdefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::ProjectCatalog;
using tallyworth::TimeProject;

namespace {

// Sets only the id and the name; every other field keeps its default.
TimeProject project(qint64 id, const QString& name) {
    TimeProject made;
    made.id = id;
    made.name = name;
    return made;
}

// cache_ is built from file_, which is built from folder_, so the three members must stay in this
// order.
class ProjectCatalogTest : public testing::Test {
protected:
    QTemporaryDir folder_;
    QString file_ = QDir(folder_.path()).filePath(u"defaults.conf"_s);
    os::UserDefaults cache_{file_};
};

// There are two notices: the automatic pick of 4, then select(5). The second take() keeps 5 and
// sends no notice.
TEST_F(ProjectCatalogTest, TheServicesListSelectsItsFirstProjectOnlyWithoutASelection) {
    ProjectCatalog catalog(cache_);
    QSignalSpy selected(&catalog, &ProjectCatalog::selectedProjectIDChanged);
    catalog.take({project(4, u"Docs"_s), project(5, u"Ops"_s)});
    EXPECT_EQ(catalog.selectedProjectID(), 4);
    catalog.select(5);
    catalog.take({project(4, u"Docs"_s), project(5, u"Ops"_s), project(6, u"QA"_s)});
    EXPECT_EQ(catalog.selectedProjectID(), 5);
    EXPECT_EQ(selected.count(), 2);
}

TEST_F(ProjectCatalogTest, AnEmptyListSelectsNothing) {
    ProjectCatalog catalog(cache_);
    catalog.take({});
    EXPECT_EQ(catalog.selectedProjectID(), std::nullopt);
    EXPECT_EQ(catalog.listModel()->rowCount(), 0);
}

// The first catalog writes the list to the file. A new UserDefaults on the same file reads it back
// as 2 projects with 4 selected, and projectsChanged fires once.
TEST_F(ProjectCatalogTest, TheListTakenIsRestoredByTheNextRun) {
    {
        ProjectCatalog catalog(cache_);
        catalog.take({project(4, u"Docs"_s), project(5, u"Ops"_s)});
    }
    os::UserDefaults reopened(file_);
    ProjectCatalog next(reopened);
    QSignalSpy changed(&next, &ProjectCatalog::projectsChanged);
    next.restore();
    ASSERT_EQ(next.projects().size(), 2);
    EXPECT_EQ(next.projects().at(1).name, u"Ops"_s);
    EXPECT_EQ(next.selectedProjectID(), 4);
    EXPECT_EQ(changed.count(), 1);
}

// After clear(), a second catalog on the same cache still restores the one project.
TEST_F(ProjectCatalogTest, ClearingHidesTheListButKeepsTheCacheAndTheSelection) {
    ProjectCatalog catalog(cache_);
    catalog.take({project(4, u"Docs"_s)});
    QSignalSpy changed(&catalog, &ProjectCatalog::projectsChanged);
    catalog.clear();
    EXPECT_TRUE(catalog.projects().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(catalog.selectedProjectID(), 4);

    ProjectCatalog next(cache_);
    next.restore();
    EXPECT_EQ(next.projects().size(), 1);
}

TEST_F(ProjectCatalogTest, AnUnreadableCacheRestoresNothing) {
    // A stored value that is not a list is ignored: nothing is restored and nothing is selected.
    cache_.set("not a list", tallyworth::caches::projectsKey);
    ProjectCatalog catalog(cache_);
    catalog.restore();
    EXPECT_TRUE(catalog.projects().isEmpty());
    EXPECT_EQ(catalog.selectedProjectID(), std::nullopt);
}

} // namespace
