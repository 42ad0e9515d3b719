#include "Dorvane/fleet/FleetContextRemoval.h"

#include "tests/Dorvane/fleet/FleetFixtureDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dorvane::fleet {
namespace {

using Phase = FleetContextRemoval::Phase;
using testing::ScratchFolder;

// "it's shared" and "a b" share the cluster "shared"; "a b" alone uses the user "x;y".
const char* const kubeconfig = R"(apiVersion: v1
kind: Config
current-context: "a b"
clusters:
- name: shared
  cluster: {server: "https://10.0.0.1:6443"}
- name: lonely
  cluster: {server: "https://10.0.0.2:6443"}
users:
- name: "x;y"
  user: {token: abc}
- name: common
  user: {token: def}
contexts:
- name: "a b"
  context: {cluster: shared, user: "x;y"}
- name: "it's shared"
  context: {cluster: shared, user: common}
- name: solo
  context: {cluster: lonely, user: common}
- name: nouser
  context: {cluster: lonely}
)";

class FleetContextRemovalTest : public ::testing::Test {
protected:
    FleetContextRemovalTest() { ScratchFolder::write(file, kubeconfig); }

    std::unique_ptr<FleetContextRemoval> removal(const std::string& name, std::optional<FleetModel::ItemState> state = {})
    {
        return std::make_unique<FleetContextRemoval>(
            KubeContextEntry{name, "", "", std::nullopt, std::nullopt}, std::move(state), [this] { return file; },
            [this] { ++removedCalls; }, [] { return std::chrono::system_clock::from_time_t(1738333501); });
    }

    ScratchFolder folder;
    std::filesystem::path file = folder / "config";
    int removedCalls = 0;
};

TEST_F(FleetContextRemovalTest, ThePlanShowsWhatGoesAndWhatStaysWithQuotedCommands)
{
    auto sheet = removal("a b");
    sheet->start();
    ASSERT_EQ(sheet->phase(), Phase::ready);
    const auto rows = sheet->planRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].verdict, "removed");
    EXPECT_EQ(rows[1].label, "Cluster");
    EXPECT_EQ(rows[1].verdict, "kept \u2014 still used");
    EXPECT_EQ(rows[1].symbol, "tray.and.arrow.down");
    EXPECT_EQ(rows[2].symbol, "trash");
    EXPECT_TRUE(sheet->clearsCurrentContext());
    EXPECT_EQ(sheet->kubectlCommands(), "kubectl config delete-context 'a b'\nkubectl config delete-user 'x;y'");
    EXPECT_EQ(sheet->reachability().text, "Reachability unknown.");
}

TEST_F(FleetContextRemovalTest, AContextWithoutUserHasNoUserRowAndAQuoteInANameIsEscaped)
{
    auto sheet = removal("nouser", FleetModel::Unreachable{FleetProbe::Unreachable::of(FleetProbe::Unreachable::Kind::dns), {}});
    sheet->start();
    ASSERT_EQ(sheet->planRows().size(), 2u);
    EXPECT_EQ(sheet->reachability().text, "Currently unreachable \u2014 host not found.");
    auto quoted = removal("it's shared", FleetModel::Reachable{{}, {}});
    quoted->start();
    EXPECT_EQ(quoted->kubectlCommands(), "kubectl config delete-context 'it'\\''s shared'");
    EXPECT_TRUE(quoted->reachability().banner);
}

TEST_F(FleetContextRemovalTest, RemovalWritesAPrivateBackupAndTheEditedFileThenReports)
{
    auto sheet = removal("solo");
    sheet->start();
    sheet->remove();
    ASSERT_EQ(sheet->phase(), Phase::done) << sheet->message();
    EXPECT_EQ(removedCalls, 1);
    ASSERT_TRUE(sheet->backup());
    EXPECT_TRUE(sheet->backupName().starts_with("config.dorvane-backup-2025013")) << sheet->backupName();
    EXPECT_EQ(ScratchFolder::read(*sheet->backup()), kubeconfig);
    struct stat info {};
    ASSERT_EQ(::stat(sheet->backup()->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    const auto edited = ScratchFolder::read(file);
    EXPECT_EQ(edited.find("solo"), std::string::npos);
    EXPECT_NE(edited.find("nouser"), std::string::npos);
}

TEST_F(FleetContextRemovalTest, AFileChangedSinceTheReviewIsPlannedAgainAndNothingIsRemoved)
{
    auto sheet = removal("a b");
    sheet->start();
    ASSERT_EQ(sheet->planRows()[2].verdict, "removed");
    // Another program adds a context that uses the user too: the reviewed plan would remove it.
    ScratchFolder::write(file, std::string(kubeconfig) + "- name: newcomer\n  context: {cluster: lonely, user: \"x;y\"}\n");
    sheet->remove();
    EXPECT_EQ(sheet->phase(), Phase::ready);
    EXPECT_TRUE(sheet->notice());
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(sheet->planRows()[2].verdict, "kept \u2014 still used");
    EXPECT_NE(ScratchFolder::read(file).find("a b"), std::string::npos);
    sheet->remove();
    ASSERT_EQ(sheet->phase(), Phase::done);
    const auto edited = ScratchFolder::read(file);
    EXPECT_EQ(edited.find("\"a b\""), std::string::npos);
    EXPECT_NE(edited.find("x;y"), std::string::npos);
}

TEST_F(FleetContextRemovalTest, AContextGoneFromTheFileBlocksWithItsSentence)
{
    auto sheet = removal("vanished");
    sheet->start();
    EXPECT_EQ(sheet->phase(), Phase::blocked);
    EXPECT_EQ(sheet->message(), "No context named \u201cvanished\u201d in the kubeconfig.");
    EXPECT_FALSE(sheet->canRemove());
}

} // namespace
} // namespace dorvane::fleet
