#include "Dorvane/workspaces/WorkspaceStore.h"

#include "Dorvane/workspaces/WorkspacesFileFormat.h"
#include "Platform/defaults/AtomicFile.h"
#include "Platform/log/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace dorvane::workspaces;
namespace fs = std::filesystem;

const WorkspaceID overviewID = *parseWorkspaceID("0E5A0000-0000-4000-8000-000000000001");

class WorkspaceStoreTest : public ::testing::Test {
protected:
    WorkspaceStoreTest()
    {
        folder = fs::temp_directory_path() / ("dorvane-workspaces-" + std::to_string(std::random_device()()));
        file = folder / "data" / "Dorvane" / "workspaces.json";
        dorvane::log::setSink([this](const dorvane::log::Record& record) {
            if (record.category == "workspaces")
                logged.push_back(std::string(record.message));
        });
    }
    ~WorkspaceStoreTest() override
    {
        dorvane::log::setSink({});
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    void writeFile(const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::string fileText() const { return dorvane::readWholeFile(file).contents; }
    std::vector<fs::path> setAside() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with("workspaces.json.unreadable-"))
                found.push_back(entry.path());
        return found;
    }
    static Workspace named(std::string name)
    {
        Workspace workspace;
        workspace.name = std::move(name);
        return workspace;
    }

    fs::path folder;
    fs::path file;
    std::vector<std::string> logged;
};

TEST_F(WorkspaceStoreTest, BuiltInWorkspacesHaveFixedIdsAndFreshPaneIds)
{
    const auto first = WorkspaceStore::bundledWorkspaces();
    const auto second = WorkspaceStore::bundledWorkspaces();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, "Overview");
    EXPECT_EQ(workspaceIDText(first[1].id), "0E5A0000-0000-4000-8000-000000000002");
    EXPECT_TRUE(first[1].presentation);
    EXPECT_EQ(first[0].id, second[0].id);
    EXPECT_NE(first[0].panes[0].id, second[0].panes[0].id);
    std::vector<std::string> kinds;
    for (const auto& pane : first[0].panes)
        kinds.push_back(pane.kindID);
    EXPECT_EQ(kinds, (std::vector<std::string>{"pods", "deployments.apps", "services", "events"}));
}

TEST_F(WorkspaceStoreTest, NoFileStartsEmptyAndTheFirstSaveCreatesIt)
{
    WorkspaceStore store(file);
    EXPECT_TRUE(store.user().empty());
    EXPECT_FALSE(store.loadProblem());
    EXPECT_TRUE(logged.empty());
    int notified = 0;
    auto connection = store.userChanged.connect([&] { ++notified; });
    const auto saved = named("mine");
    EXPECT_FALSE(store.save(saved));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(decodeWorkspaces(fileText()), std::vector<Workspace>{saved});
    EXPECT_EQ(store.allWorkspaces().size(), 3u);
    EXPECT_EQ(store.allWorkspaces().back(), saved);

    WorkspaceStore restarted(file);
    EXPECT_EQ(restarted.user(), std::vector<Workspace>{saved});
}

TEST_F(WorkspaceStoreTest, SavesReplaceInPlaceDeletesRemoveAllAndBuiltInIdsAreIgnored)
{
    auto a = named("a");
    auto b = named("b");
    auto twin = named("twin of a");
    twin.id = a.id;
    auto shadow = named("user copy of a built-in id");
    shadow.id = overviewID;
    writeFile(encodeWorkspaces({a, b, twin, shadow}));
    WorkspaceStore store(file);
    ASSERT_EQ(store.user().size(), 4u);
    EXPECT_EQ(store.workspace(a.id)->name, "a") << "the first of two with one id";
    EXPECT_EQ(store.workspace(overviewID)->name, "Overview") << "a built-in id wins";

    int notified = 0;
    auto connection = store.userChanged.connect([&] { ++notified; });
    auto renamed = a;
    renamed.name = "a2";
    store.save(renamed);
    EXPECT_EQ(store.user()[0].name, "a2");
    EXPECT_EQ(store.user()[2].name, "twin of a") << "only the first is replaced";
    store.save(renamed);
    EXPECT_EQ(notified, 2) << "an unchanged save still notifies";

    auto builtIn = *store.workspace(overviewID);
    builtIn.presentation = true;
    const std::string before = fileText();
    store.save(builtIn);
    store.deleteWorkspace(overviewID);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(store.user().size(), 4u);

    store.deleteWorkspace(a.id);
    EXPECT_EQ(store.user().size(), 2u) << "both workspaces of the id go";
    store.deleteWorkspace(freshWorkspaceID());
    EXPECT_EQ(notified, 4) << "deleting an unknown id notifies and writes too";
    EXPECT_EQ(decodeWorkspaces(fileText()).size(), 2u);
}

TEST_F(WorkspaceStoreTest, AnUnreadableFileIsSetAsideBeforeAnythingIsWritten)
{
    const std::string damaged = R"([{"name": "kept", "panes": [{"title": "no kind"}]}])";
    writeFile(damaged);
    WorkspaceStore store(file);
    EXPECT_TRUE(store.user().empty());
    ASSERT_TRUE(store.loadProblem());
    EXPECT_NE(store.loadProblem()->find("could not be read"), std::string::npos);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("workspaces load failed: ")) << logged[0];
    const auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(dorvane::readWholeFile(aside[0]).contents, damaged);
    EXPECT_NE(store.loadProblem()->find(aside[0].filename().string()), std::string::npos);

    store.save(named("new"));
    EXPECT_EQ(decodeWorkspaces(fileText()).size(), 1u);
    EXPECT_EQ(dorvane::readWholeFile(aside[0]).contents, damaged) << "the old workspaces survive the write";
}

TEST_F(WorkspaceStoreTest, AFailedWriteIsReportedKeptInMemoryAndRetriedAtTheNextChange)
{
    fs::create_directories(folder / "data");
    std::ofstream(folder / "data" / "Dorvane") << "a file where the folder should be";
    WorkspaceStore store(file);
    const auto failure = store.save(named("first"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(store.persistFailure(), failure);
    EXPECT_EQ(store.user().size(), 1u);
    ASSERT_FALSE(logged.empty());
    EXPECT_TRUE(logged.back().starts_with("workspaces persist failed: ")) << logged.back();

    fs::remove(folder / "data" / "Dorvane");
    EXPECT_FALSE(store.save(named("second")));
    EXPECT_FALSE(store.persistFailure());
    EXPECT_EQ(decodeWorkspaces(fileText()).size(), 2u) << "the retry writes the change that failed too";
}

TEST_F(WorkspaceStoreTest, AFileThatCannotBeMovedAsideIsNeverWrittenOver)
{
    writeFile("not json");
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (fs::path probe = file.parent_path() / "probe"; std::ofstream(probe)) {
        fs::remove(probe);
        GTEST_SKIP() << "the folder stays writable (running as root)";
    }
    WorkspaceStore store(file);
    ASSERT_TRUE(store.loadProblem());
    EXPECT_NE(store.loadProblem()->find("not saved"), std::string::npos);
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_TRUE(store.save(named("new")));
    EXPECT_EQ(fileText(), "not json");
}

TEST(WorkspaceStoreLocation, FollowsTheDataHomeElseTheHomeFolder)
{
    using dorvane::EnvironmentVariables;
    EXPECT_EQ(WorkspaceStore::defaultLocation(EnvironmentVariables({{"XDG_DATA_HOME", "/data"}, {"HOME", "/h"}})),
              fs::path("/data/Dorvane/workspaces.json"));
    EXPECT_EQ(WorkspaceStore::defaultLocation(EnvironmentVariables({{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}})),
              fs::path("/h/.local/share/Dorvane/workspaces.json"));
}

} // namespace
