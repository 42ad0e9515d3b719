#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/ShellWord.h"
#include "Dorvane/writes/MutationService.h"
#include "tests/Dorvane/writes/WriteTestKinds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>

namespace dorvane::writes {
namespace {

using NodeTaint = MutationService::NodeTaint;

using testkinds::deployments;
using testkinds::roles;
const client::ResourceKind nodes{"", "v1", "nodes", "Node", "node", false, {}, {}, {}};

using components::shellWord;

TEST(ShellWord, PlainWordsStayAndOthersAreSingleQuoted)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"web-1.shop_x:8080/a=b@c+d", "web-1.shop_x:8080/a=b@c+d"},
        {"", "''"},
        {"a b", "'a b'"},
        {"a;$(touch x)", "'a;$(touch x)'"},
        {"it's", "'it'\\''s'"},
        {"`id`", "'`id`'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
    };
    for (const auto& [word, quoted] : cases)
        EXPECT_EQ(shellWord(word), quoted) << word;
}

TEST(CommandLines, TheDetectorsLinesQuoteEveryWordTheJSONBodyIncluded)
{
    EXPECT_EQ(MutationService::annotateCommand(roles, "shop", "a;$(touch x)", "cleanup.dorvane.dev/poke", "nudge-\u2026"),
              "# Example only: lacks the app's reviewed UID guard\nkubectl annotate 'role/a;$(touch x)' -n shop "
              "'cleanup.dorvane.dev/poke=nudge-\u2026' --overwrite");
    const auto body = MutationService::finalizerRemovalPatch({"it's/kept"}, "u-1", "42");
    EXPECT_EQ(MutationService::jsonPatchCommand(roles, "team a", "r", body),
              "kubectl patch role/r -n 'team a' --type json -p '[{\"op\":\"test\",\"path\":\"/metadata/uid\",\"value\":\"u-1\"},"
              "{\"op\":\"test\",\"path\":\"/metadata/resourceVersion\",\"value\":\"42\"},"
              "{\"op\":\"replace\",\"path\":\"/metadata/finalizers\",\"value\":[\"it'\\''s/kept\"]}]'");
    EXPECT_EQ(MutationService::annotationPatchAtUID("u-1", "k", "v").serialized(),
              R"({"metadata":{"annotations":{"k":"v"},"uid":"u-1"}})");
}

TEST(CommandLines, TextsOfTheWrites)
{
    EXPECT_EQ(MutationService::rolloutRestartCommand(deployments, "shop", "web"),
              "kubectl rollout restart deployment/web -n shop");
    EXPECT_EQ(MutationService::rolloutRestartCommand(deployments, std::nullopt, "web"),
              "kubectl rollout restart deployment/web");
    EXPECT_EQ(MutationService::createJobCommand("shop", "report", "report-manual-1700000000"),
              "kubectl create job report-manual-1700000000 --from=cronjob/report -n shop");
    EXPECT_EQ(MutationService::cordonCommand("n1", false),
              "# Example only: lacks the app's reviewed UID guard\nkubectl uncordon n1");
    EXPECT_EQ(MutationService::scaleCommand(deployments, "shop", "web", 3),
              "kubectl scale deployment/web -n shop --replicas=3");
    EXPECT_EQ(MutationService::suspendCommand({"batch", "v1", "cronjobs", "CronJob", "cronjob", true, {}, {}, {}},
                                              "batch", "nightly", true),
              "kubectl patch cronjob/nightly -n batch -p '{\"spec\":{\"suspend\":true}}'");
    EXPECT_EQ(MutationService::deleteCommand(deployments, "shop", "web", MutationService::PropagationPolicy::foreground, 30),
              "# Example only: lacks the app's reviewed UID guard\n"
              "kubectl delete deployment/web -n shop --cascade=foreground --grace-period=30");
    EXPECT_EQ(MutationService::deleteCommand(nodes, std::nullopt, "worker-1", MutationService::PropagationPolicy::background, 0),
              "# Example only: lacks the app's reviewed UID guard\nkubectl delete node/worker-1 --grace-period=0 --force");
}

TEST(CommandLines, TaintCommandsPerChange)
{
    struct Case {
        std::vector<NodeTaint> loaded, edited;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {{{"dedicated", "gpu", "NoSchedule", {}}}, {{"dedicated", "infra", "NoSchedule", {}}},
         {"kubectl taint nodes n1 dedicated=infra:NoSchedule --overwrite"}},
        {{{"a", {}, "NoSchedule", {}}}, {}, {"kubectl taint nodes n1 a:NoSchedule-"}},
        {{}, {{"b", "1", "NoExecute", {}}, {"a", {}, "PreferNoSchedule", {}}},
         {"kubectl taint nodes n1 a:PreferNoSchedule", "kubectl taint nodes n1 b=1:NoExecute"}},
        {{{"a", "x", "NoSchedule", {}}}, {{"a", "", "NoSchedule", {}}}, {"kubectl taint nodes n1 a:NoSchedule --overwrite"}},
        {{{"a", "1", "NoSchedule", {}}}, {{"a", "1", "NoSchedule", {}}, {"a", "1", "NoExecute", {}}},
         {"kubectl taint nodes n1 a=1:NoExecute"}},
        {{}, {{"a", "1", "NoSchedule", {}}, {"a", "2", "NoSchedule", {}}}, {"kubectl taint nodes n1 a=1:NoSchedule"}},
        {{{"a", "1", "NoSchedule", "t1"}}, {{"a", "1", "NoSchedule", "t2"}}, {}},
        {{{"a", {}, "NoSchedule", {}}}, {{"a", {}, "NoExecute", {}}},
         {"kubectl taint nodes n1 a:NoExecute", "kubectl taint nodes n1 a:NoSchedule-"}},
        {{}, {{"k", "v w", "NoSchedule", {}}}, {"kubectl taint nodes n1 'k=v w:NoSchedule'"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MutationService::taintCommands("n1", c.loaded, c.edited), c.lines);
}

// What a copied command does when pasted into a shell: the words it runs, one per line, with kubectl
// standing in as a script that prints its arguments.
std::vector<std::string> wordsTheShellRuns(const std::string& command, const std::filesystem::path& folder)
{
    const auto fake = folder / "kubectl";
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n";
    }
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const auto file = folder / "command.sh";
    {
        std::ofstream out(file);
        out << command << "\n";
    }
    const std::string run = "cd '" + folder.string() + "' && PATH='" + folder.string() + ":/usr/bin:/bin' sh -c \"$(cat command.sh)\"";
    std::vector<std::string> words;
    FILE* pipe = popen(run.c_str(), "r");
    if (!pipe)
        return words;
    std::array<char, 512> buffer;
    std::string line;
    while (fgets(buffer.data(), int(buffer.size()), pipe)) {
        line = buffer.data();
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        words.push_back(line);
    }
    pclose(pipe);
    return words;
}

TEST(CommandLines, AHostileNameRunsAsOneWordAndNothingElse)
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-shell-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    const std::string name = "a;$(touch x)`touch y` 'q' \"z\"";
    const std::string command = MutationService::deleteCommand(roles, "shop", name,
                                                               MutationService::PropagationPolicy::background, std::nullopt);
    EXPECT_EQ(wordsTheShellRuns(command, folder),
              (std::vector<std::string>{"delete", "role/" + name, "-n", "shop"}));
    EXPECT_EQ(wordsTheShellRuns(MutationService::rolloutRestartCommand(roles, name, name), folder),
              (std::vector<std::string>{"rollout", "restart", "role/" + name, "-n", name}));
    EXPECT_EQ(wordsTheShellRuns(MutationService::taintCommands(name, {}, {{name, name, "NoSchedule", {}}}).front(), folder),
              (std::vector<std::string>{"taint", "nodes", name, name + "=" + name + ":NoSchedule"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder / "y"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace dorvane::writes
