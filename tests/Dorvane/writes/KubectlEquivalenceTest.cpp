// Every write's shown kubectl command, run by the machine's kubectl through `sh -c` against a twin of
// the test API server, must leave the same objects as the app's own write.
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/MutationService.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/writes/WriteTestKinds.h"
#include "tests/support/PastedCommand.h"
#include "tests/support/TestApiServer.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dorvane::writes {
namespace {

using client::ResourceKind;

// SetUp tests this path before anything else, so a machine without kubectl skips these tests
// instead of failing them.
const char* const kubectlPath = "/usr/bin/kubectl";

using testkinds::deployments;
const ResourceKind cronJobs{"batch", "v1", "cronjobs", "CronJob", "cronjob", true, {}, {}, {}};
using testkinds::roles;

// Both servers start from these texts. The uids begin with "0000-" because normalize keeps only
// uids with that prefix, and the cordon and delete cases pass them as literals, so a changed uid
// here must change there too. The taints on worker-1 must likewise stay equal to the loaded list
// in the first test.
const char* const seedObjects[] = {
    R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop","uid":"0000-ns"}})",
    R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop","uid":"0000-web"},
        "spec":{"replicas":2,"selector":{"matchLabels":{"app":"web"}},
                "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"nginx"}]}}}})",
    R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":"nightly","namespace":"shop","uid":"0000-cron"},
        "spec":{"schedule":"0 1 * * *","jobTemplate":{"metadata":{"labels":{"team":"a"},"annotations":{"note":"x"}},
                "spec":{"backoffLimit":2,"template":{"spec":{"restartPolicy":"Never","containers":[{"name":"c","image":"busybox"}]}}}}}})",
    R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1","uid":"0000-node"},
        "spec":{"taints":[{"key":"dedicated","value":"gpu","effect":"NoSchedule"},{"key":"old","effect":"PreferNoSchedule"}]}})",
    R"json({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"Role","metadata":{"name":"a;$(touch x)","namespace":"shop","uid":"0000-role"},
        "rules":[{"apiGroups":[""],"resources":["pods"],"verbs":["get"]}]})json",
};

// What two servers may differ in and still hold the same object: versions, times, server-made uids
// and field ownership.
void normalize(boost::json::value& value)
{
    // Works in place and from the outside in: each object first drops its own volatile members,
    // then its children are treated the same way. The rules therefore apply at any depth, and a
    // member with one of these names is ignored wherever it sits.
    if (auto* object = value.if_object()) {
        // kubectl changes taints one command at a time: more updates (generation), another list order.
        if (auto* taints = object->if_contains("taints"); taints && taints->is_array())
            std::sort(taints->as_array().begin(), taints->as_array().end(),
                      [](const boost::json::value& a, const boost::json::value& b) {
                          return boost::json::serialize(a) < boost::json::serialize(b);
                      });
        // The restart annotation lies deep in the pod template and is reached through the
        // recursion. The two writes can stamp different seconds, so its value is left out here;
        // MutationServiceTest checks the format of the stamp.
        for (const char* key : {"resourceVersion", "creationTimestamp", "managedFields", "timeAdded", "generation",
                                "kubectl.kubernetes.io/restartedAt", "deletionTimestamp"})
            object->erase(key);
        // The controllers' conditions carry the second they reconciled in and the name of the
        // ReplicaSet they rolled, which a restart's time stamp names differently.
        if (auto* status = object->if_contains("status"); status && status->is_object())
            status->as_object().erase("conditions");
        // The real API server leaves a false spec.unschedulable out (Go's omitempty); this one keeps it.
        if (auto* unschedulable = object->if_contains("unschedulable"); unschedulable && *unschedulable == false)
            object->erase("unschedulable");
        // A uid from the seed objects stays. An object that was deleted and made anew under the
        // same name thus shows as a difference, and so does a Job whose owner reference names
        // another CronJob than "0000-cron".
        if (auto* uid = object->if_contains("uid"); uid && uid->is_string() && !uid->as_string().starts_with("0000-"))
            object->erase("uid");
        // A created object's status is the server's: none sent and an empty one are the same.
        if (auto* status = object->if_contains("status"); status && status->is_object() && status->as_object().empty())
            object->erase("status");
        for (auto& member : *object)
            normalize(member.value());
        // Member order carries no meaning, and the two clients write members in different orders.
        std::vector<std::pair<std::string, boost::json::value>> members;
        for (auto& member : *object)
            members.emplace_back(std::string(member.key()), std::move(member.value()));
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // boost::json::object keeps insertion order and serialize follows it, so refilling the
        // emptied object in key order makes equal objects give equal text, which is what
        // sameObjects compares.
        object->clear();
        for (auto& [key, member] : members)
            object->emplace(key, std::move(member));
    } else if (auto* array = value.if_array()) {
        // Elements keep their order here, so the same containers in another order still count as a
        // difference.
        for (auto& element : *array)
            normalize(element);
    }
}

// Holds two servers with equal contents: the app's client writes to one, pasted kubectl commands
// write to the other, and sameObjects compares what they store. Each test gets a new fixture, so
// nothing carries over between tests, though the cases inside one test do share the servers.
class KubectlEquivalenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body does not run. TearDown still
        // does, with folder left empty.
        if (access(kubectlPath, X_OK) != 0)
            GTEST_SKIP() << "kubectl is not installed at " << kubectlPath;
        std::random_device random;
        // The random number keeps test processes that run at the same time out of each other's
        // folder. The folder holds the kubeconfig that points at the twin, and paste hands it to
        // each command.
        folder = std::filesystem::temp_directory_path() / ("dorvane-kubectl-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        viaKubectl.writeKubeconfig(folder / "config");
        for (const char* text : seedObjects) {
            app.seed(boost::json::parse(text).as_object());
            viaKubectl.seed(boost::json::parse(text).as_object());
        }
    }
    void TearDown() override
    {
        // An empty path means SetUp skipped before it made a folder.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // Runs a shown command as a user pasting it would.
    int paste(const std::string& command) { return dorvane::test::runPasted(folder, command, lastOutput); }

    // Returns "same" or a listing of both sides, so that a failing EXPECT_EQ against "same" prints
    // the objects that differ. An empty ns is used for kinds without a namespace, such as nodes.
    // Two empty collections are also "same", so a caller that expects an object must check for it
    // separately.
    std::string sameObjects(const kubetest::ResourceId& id, const std::string& ns)
    {
        auto texts = [&](const kubetest::TestApiServer& server) {
            std::vector<std::string> all;
            for (const auto& object : server.objects(id, ns)) {
                boost::json::value value(object);
                normalize(value);
                all.push_back(boost::json::serialize(value));
            }
            // The order in which a server lists its objects is no part of the comparison.
            std::sort(all.begin(), all.end());
            return all;
        };
        const auto left = texts(app), right = texts(viaKubectl);
        if (left == right)
            return "same";
        std::string text = "app:\n";
        for (const auto& object : left)
            text += object + "\n";
        text += "kubectl:\n";
        for (const auto& object : right)
            text += object + "\n";
        return text;
    }

    // A missing object comes back as an empty one, so a caller's at() on it throws; the Job test
    // asks contains("spec") first.
    boost::json::object appObject(const kubetest::ResourceId& id, const std::string& ns, const std::string& name)
    {
        return app.object({id, ns, name}).value_or(boost::json::object{});
    }

    kubetest::TestApiServer app;
    kubetest::TestApiServer viaKubectl;
    // Built from app's address and token, so it has to be declared after app.
    client::DynamicClient client{clienttest::tokenConfig(app)};
    std::filesystem::path folder;
    // Overwritten by each paste. It explains a failed command, and the Job test parses it as the
    // printed Job.
    std::string lastOutput;
};

// One write in both forms, with the collection to compare afterwards. Both forms are functions, so
// nothing is built or sent until the loop reaches the case.
struct WriteCase {
    std::string name;
    std::function<boost::asio::awaitable<MutationService::Warnings>(client::DynamicClient)> write;
    // A list because one edit can need several kubectl commands, as with taints.
    std::function<std::vector<std::string>()> commands;
    kubetest::ResourceId compared;
    std::string namespaceName;
};

// The cases run in list order on the same two servers, and each starts from what the one before
// left: "scale down" goes from 5 replicas to 0, not from the seeded 2. The delete of the
// deployment must therefore stay behind every case that uses it.
TEST_F(KubectlEquivalenceTest, EveryShownCommandDoesWhatTheAppsWriteDoes)
{
    const std::vector<MutationService::NodeTaint> loaded{{"dedicated", "gpu", "NoSchedule", {}},
                                                         {"old", {}, "PreferNoSchedule", {}}};
    // Against loaded this covers the three kinds of edit at once: "dedicated" changes its value
    // from gpu to infra, "old" goes away, and "spot" is new and has no value.
    const std::vector<MutationService::NodeTaint> edited{{"dedicated", "infra", "NoSchedule", {}},
                                                         {"spot", {}, "NoExecute", {}}};
    const std::vector<WriteCase> cases{
        {"scale up", [](auto c) { return MutationService::scale(c, deployments, "shop", "web", 5); },
         [] { return std::vector<std::string>{MutationService::scaleCommand(deployments, "shop", "web", 5)}; },
         {"apps", "deployments"}, "shop"},
        {"scale down", [](auto c) { return MutationService::scale(c, deployments, "shop", "web", 0); },
         [] { return std::vector<std::string>{MutationService::scaleCommand(deployments, "shop", "web", 0)}; },
         {"apps", "deployments"}, "shop"},
        {"rollout restart", [](auto c) { return MutationService::rolloutRestart(c, deployments, "shop", "web"); },
         [] { return std::vector<std::string>{MutationService::rolloutRestartCommand(deployments, "shop", "web")}; },
         {"apps", "deployments"}, "shop"},
        {"suspend", [](auto c) { return MutationService::setSuspended(c, cronJobs, "shop", "nightly", true); },
         [] { return std::vector<std::string>{MutationService::suspendCommand(cronJobs, "shop", "nightly", true)}; },
         {"batch", "cronjobs"}, "shop"},
        {"resume", [](auto c) { return MutationService::setSuspended(c, cronJobs, "shop", "nightly", false); },
         [] { return std::vector<std::string>{MutationService::suspendCommand(cronJobs, "shop", "nightly", false)}; },
         {"batch", "cronjobs"}, "shop"},
        {"cordon", [](auto c) { return MutationService::cordon(c, "worker-1", "0000-node", true); },
         [] { return std::vector<std::string>{MutationService::cordonCommand("worker-1", true)}; }, {"", "nodes"}, ""},
        {"uncordon", [](auto c) { return MutationService::cordon(c, "worker-1", "0000-node", false); },
         [] { return std::vector<std::string>{MutationService::cordonCommand("worker-1", false)}; }, {"", "nodes"}, ""},
        {"taints",
         [this, edited](auto c) {
             // The version is read when the write runs. The cordon and uncordon cases have changed
             // the node by then, and a version captured while the list was built would be refused
             // as stale.
             const auto node = appObject({"", "nodes"}, "", "worker-1");
             const std::string version(node.at("metadata").as_object().at("resourceVersion").as_string());
             return MutationService::setTaints(c, "worker-1", edited, version);
         },
         [loaded, edited] { return MutationService::taintCommands("worker-1", loaded, edited); }, {"", "nodes"}, ""},
        {"delete a hostile name",
         [](auto c) {
             // Pasted without quoting, this name would end the command at the semicolon and then
             // run touch, leaving a file named x.
             return MutationService::deleteObject(c, roles, "shop", "a;$(touch x)", "0000-role",
                                                  MutationService::PropagationPolicy::background, std::nullopt);
         },
         [] {
             return std::vector<std::string>{MutationService::deleteCommand(
                 roles, "shop", "a;$(touch x)", MutationService::PropagationPolicy::background, std::nullopt)};
         },
         {"rbac.authorization.k8s.io", "roles"}, "shop"},
        {"delete with grace and cascade",
         [](auto c) {
             return MutationService::deleteObject(c, deployments, "shop", "web", "0000-web",
                                                  MutationService::PropagationPolicy::orphan, 0);
         },
         [] {
             return std::vector<std::string>{MutationService::deleteCommand(
                 deployments, "shop", "web", MutationService::PropagationPolicy::orphan, 0)};
         },
         {"apps", "deployments"}, "shop"},
    };
    for (const auto& write : cases) {
        SCOPED_TRACE(write.name);
        // Stops the test if an earlier case already left the two sides different, so a mismatch is
        // not blamed on the wrong write.
        ASSERT_EQ(sameObjects(write.compared, write.namespaceName), "same") << "before";
        clienttest::run(write.write(client));
        // The commands of one write build on each other, so the first one that exits with an error
        // ends the test and shows its output.
        for (const auto& command : write.commands())
            ASSERT_EQ(paste(command), 0) << command << "\n" << lastOutput;
        EXPECT_EQ(sameObjects(write.compared, write.namespaceName), "same");
        EXPECT_FALSE(std::filesystem::exists(folder / "x")) << "a name ran as a command";
    }
}

TEST_F(KubectlEquivalenceTest, RunNowMakesTheJobKubectlMakesFromTheCronJob)
{
    // kubectl sends the Job it creates as protobuf, which the twin does not read for Jobs; its client
    // side dry run prints that same Job, which the twin then creates from JSON.
    const std::string jobName = "nightly-manual-1700000000";
    // Taken from app, but its uid comes from the seed text that both servers share, so the owner
    // references of the two Jobs can match.
    const auto cronJob = client::JSONValue::fromJSON(appObject({"batch", "cronjobs"}, "shop", "nightly"));
    clienttest::run(MutationService::createJobFromCronJob(cronJob, cronJobs, jobName, client));
    const std::string command = MutationService::createJobCommand("shop", "nightly", jobName);
    ASSERT_EQ(paste(command + " --dry-run=client -o json"), 0) << command << "\n" << lastOutput;
    // With an error code, output that is not JSON fails the next assertion and is shown, where the
    // other overload would throw.
    boost::system::error_code parsed;
    const boost::json::value printed = boost::json::parse(lastOutput, parsed);
    ASSERT_FALSE(parsed) << lastOutput;
    // The fixture's client talks to app only; the printed Job has to go to the other server.
    client::DynamicClient twin{clienttest::tokenConfig(viaKubectl)};
    clienttest::run(twin.post("/apis/batch/v1/namespaces/shop/jobs", {}, "application/json",
                              boost::json::serialize(printed)));
    EXPECT_EQ(sameObjects({"batch", "jobs"}, "shop"), "same");
    const auto job = appObject({"batch", "jobs"}, "shop", jobName);
    // Rules out that the comparison above passed because neither server held a Job.
    ASSERT_TRUE(job.contains("spec"));
    EXPECT_EQ(job.at("spec").at("backoffLimit"), 2) << "the template's numbers arrive unchanged";
}

} // namespace
} // namespace dorvane::writes
