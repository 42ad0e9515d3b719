// kubectl against the in-process server for what streams, evicts or rolls out: exec, attach, debug, logs,
// top, cordon, drain and deployments.
// Skipped when the machine has no kubectl.
#include "tests/support/TestApiServer.h"
#include "tests/support/tests/ChildProcess.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace kubetest::testing {
namespace {

const char* const kubectl = "/usr/bin/kubectl";

ChildProcess startKubectl(const std::filesystem::path& kubeconfig, std::vector<std::string> args) {
    args.insert(args.begin(), kubectl);
    return ChildProcess(args, {{"KUBECONFIG", kubeconfig.string()}, {"HOME", kubeconfig.parent_path().string()}});
}

struct Result {
    int code;
    std::string text;
};

class KubectlStreamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kubectl, X_OK) != 0) GTEST_SKIP() << "kubectl is not installed at " << kubectl << "; skipping the kubectl checks";
        dir_ = std::filesystem::temp_directory_path() / ("kubetest-streaming-" + std::to_string(getpid()) + "-" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        kubeconfig_ = dir_ / "config";
        server.writeKubeconfig(kubeconfig_);
        node("node-a");
        node("node-b");
        pod("web-1", "node-a", {"app"});
        pod("web-2", "node-a", {"app"});
        pod("pair", "node-b", {"app", "sidecar"});
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    void node(const std::string& name) {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":")" + name +
                                       R"("},"status":{"capacity":{"cpu":"4","memory":"8Gi","pods":"110"},
            "allocatable":{"cpu":"4","memory":"8Gi","pods":"110"},"conditions":[{"type":"Ready","status":"True"}]}})")
                        .as_object());
    }
    void pod(const std::string& name, const std::string& nodeName, const std::vector<std::string>& containers) {
        boost::json::array list;
        for (const auto& c : containers) list.push_back(boost::json::object{{"name", c}, {"image", "app:1"}});
        boost::json::object p = boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                                                   R"(","namespace":"default","labels":{"app":"web"},
            "ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web-7d4b9c8f5","uid":"3c1e2a40-0000-4000-8000-000000000001","controller":true}]},
            "spec":{"nodeName":")" + nodeName + R"("},
            "status":{"phase":"Running","podIP":"10.244.0.9","conditions":[{"type":"Ready","status":"True"}]}})")
                                   .as_object();
        p["spec"].as_object()["containers"] = list;
        server.seed(p);
    }
    Result run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        auto child = startKubectl(kubeconfig_, args);
        if (input) child.write(*input);
        child.closeInput();
        int code = child.finish();
        return {code, child.text()};
    }

    TestApiServer server;
    std::filesystem::path dir_;
    std::filesystem::path kubeconfig_;
};

TEST_F(KubectlStreamingTest, ExecRunsACommandAndReportsItsExitCode) {
    auto hello = run({"exec", "web-1", "-c", "app", "--", "echo", "hello", "from", "web"});
    EXPECT_EQ(hello.code, 0) << hello.text;
    EXPECT_EQ(hello.text, "hello from web\n");
    auto failing = run({"exec", "web-1", "--", "sh", "-c", "echo partial; exit 3"});
    EXPECT_EQ(failing.code, 3) << failing.text;
    EXPECT_NE(failing.text.find("partial\n"), std::string::npos) << failing.text;
    EXPECT_NE(failing.text.find("command terminated with exit code 3"), std::string::npos) << failing.text;
}

TEST_F(KubectlStreamingTest, ExecPassesStandardInput) {
    auto piped = run({"exec", "-i", "web-1", "--", "cat"}, std::string("first line\nsecond line\n"));
    EXPECT_EQ(piped.code, 0) << piped.text;
    EXPECT_EQ(piped.text, "first line\nsecond line\n");
    auto shell = run({"exec", "-i", "web-1", "--", "sh"}, std::string("echo $HOSTNAME\nexit 4\n"));
    EXPECT_EQ(shell.code, 4) << shell.text;
    EXPECT_EQ(shell.text.substr(0, 6), "web-1\n") << shell.text;
}

TEST_F(KubectlStreamingTest, AttachStreamsWhatTheContainerWritesFromNowOn) {
    LogScript script;
    script.lines = {"written before the attach"};
    script.tickLines = 3;
    script.tickEvery = std::chrono::milliseconds(50);
    server.setLogScript("default", "pair", "sidecar", script);
    auto attach = startKubectl(kubeconfig_, {"attach", "pair", "-c", "sidecar"});
    attach.closeInput();
    ASSERT_TRUE(attach.readUntil("tick 3\n")) << attach.text();
    attach.stop(SIGINT);
    EXPECT_EQ(attach.text().find("written before the attach"), std::string::npos) << attach.text();
    EXPECT_NE(attach.text().find("tick 1\ntick 2\ntick 3\n"), std::string::npos) << attach.text();
}

TEST_F(KubectlStreamingTest, AttachToAShellThatKeepsItsInputOpenTypesIntoIt) {
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"console","namespace":"default"},
        "spec":{"nodeName":"node-b","containers":[{"name":"shell","image":"busybox:1.36","stdin":true,
            "env":[{"name":"GREETING","value":"hello"}]}]},
        "status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}})")
                    .as_object());
    auto attached = run({"attach", "-i", "console"}, std::string("echo $GREETING from $HOSTNAME\nexit 5\n"));
    EXPECT_NE(attached.text.find("hello from console\n"), std::string::npos) << attached.text;
    EXPECT_EQ(attached.code, 5) << attached.text;
}

TEST_F(KubectlStreamingTest, DebugAddsEphemeralContainersThatRunUntilTheirProcessEnds) {
    auto debug = run({"debug", "-i", "web-1", "--image=busybox", "--container=debugger", "--profile=general"},
                     std::string("echo inside $HOSTNAME\nexit\n"));
    EXPECT_EQ(debug.code, 0) << debug.text;
    EXPECT_NE(debug.text.find("inside web-1\n"), std::string::npos) << debug.text;
    auto statusOf = [&](std::size_t index) {
        auto pod = server.object({{"", "pods"}, "default", "web-1"});
        return pod->at("status").at("ephemeralContainerStatuses").at(index).as_object();
    };
    // Its shell has exited, and an ephemeral container is not restarted.
    auto ended = statusOf(0);
    EXPECT_EQ(ended.at("name"), "debugger");
    EXPECT_EQ(ended.at("state").at("terminated").at("exitCode"), 0) << boost::json::serialize(ended);

    auto sleeper = run({"debug", "web-1", "--image=busybox", "--container=sleeper", "--profile=general", "--", "sleep", "3600"});
    EXPECT_EQ(sleeper.code, 0) << sleeper.text;
    auto running = statusOf(1);
    EXPECT_EQ(running.at("name"), "sleeper");
    EXPECT_TRUE(running.at("state").as_object().contains("running")) << boost::json::serialize(running);
    // Like any running container of the pod, it takes an exec; the ended one does not.
    auto exec = run({"exec", "web-1", "-c", "sleeper", "--", "echo", "exec", "works"});
    EXPECT_EQ(exec.code, 0) << exec.text;
    EXPECT_EQ(exec.text, "exec works\n");
    auto gone = run({"exec", "web-1", "-c", "debugger", "--", "echo", "no"});
    EXPECT_NE(gone.code, 0);
    EXPECT_NE(gone.text.find("container not found (\"debugger\")"), std::string::npos) << gone.text;
}

TEST_F(KubectlStreamingTest, ADeploymentRollsOutScalesAndRestartsThroughItsReplicaSets) {
    // A cordoned node takes none of the new pods.
    ASSERT_EQ(run({"cordon", "node-b"}).code, 0);
    auto created = run({"create", "deployment", "shop", "--image=nginx:1.25", "--replicas=3"});
    ASSERT_EQ(created.code, 0) << created.text;
    auto rolled = run({"rollout", "status", "deployment/shop", "--timeout=60s"});
    EXPECT_EQ(rolled.code, 0) << rolled.text;
    EXPECT_NE(rolled.text.find("deployment \"shop\" successfully rolled out"), std::string::npos) << rolled.text;
    auto listing = [&](const std::vector<std::string>& what) {
        std::vector<std::string> args{"get"};
        args.insert(args.end(), what.begin(), what.end());
        args.insert(args.end(), {"-l", "app=shop", "--no-headers"});
        return std::regex_replace(run(args).text, std::regex(" +"), " ");
    };
    auto sets = listing({"replicasets"});
    EXPECT_TRUE(std::regex_match(sets, std::regex("shop-[b-z2-9]+ 3 3 3 [0-9]+s\n"))) << sets;
    auto pods = listing({"pods", "-o", "custom-columns=NODE:.spec.nodeName,PHASE:.status.phase,OWNER:.metadata.ownerReferences[0].kind"});
    EXPECT_EQ(pods, "node-a Running ReplicaSet\nnode-a Running ReplicaSet\nnode-a Running ReplicaSet\n") << pods;

    ASSERT_EQ(run({"scale", "deployment/shop", "--replicas=1"}).code, 0);
    EXPECT_EQ(run({"rollout", "status", "deployment/shop", "--timeout=60s"}).code, 0);
    EXPECT_EQ(listing({"pods", "-o", "custom-columns=PHASE:.status.phase"}), "Running\n");

    // A restart changes the pod template: a second ReplicaSet with the next revision, the first scaled to none.
    ASSERT_EQ(run({"rollout", "restart", "deployment/shop"}).code, 0);
    rolled = run({"rollout", "status", "deployment/shop", "--timeout=60s"});
    EXPECT_EQ(rolled.code, 0) << rolled.text;
    auto revisions = run({"get", "replicasets", "-l", "app=shop", "-o",
                          "jsonpath={range .items[*]}{.metadata.annotations.deployment\\.kubernetes\\.io/revision}={.spec.replicas}/{.status.replicas} {end}"});
    EXPECT_TRUE(revisions.text == "1=0/0 2=1/1 " || revisions.text == "2=1/1 1=0/0 ") << revisions.text;
    auto deployment = server.object({{"apps", "deployments"}, "default", "shop"});
    ASSERT_TRUE(deployment);
    EXPECT_EQ(deployment->at("status").at("observedGeneration"), deployment->at("metadata").at("generation"));
    EXPECT_EQ(deployment->at("status").at("updatedReplicas"), 1);

    // Its dependents go with it.
    ASSERT_EQ(run({"delete", "deployment", "shop"}).code, 0);
    EXPECT_EQ(run({"get", "replicasets,pods", "-l", "app=shop", "--no-headers"}).text, "No resources found in default namespace.\n");
}

TEST_F(KubectlStreamingTest, LogsHonourContainerTailAndFollow) {
    LogScript script;
    script.lines = {"one", "two", "three"};
    server.setLogScript("default", "pair", "sidecar", script);
    auto tail = run({"logs", "pair", "-c", "sidecar", "--tail=2"});
    EXPECT_EQ(tail.code, 0) << tail.text;
    EXPECT_EQ(tail.text, "two\nthree\n");
    // kubectl picks the first container itself, so the server's refusal of an unnamed one is not reached.
    auto unnamed = run({"logs", "pair"});
    EXPECT_EQ(unnamed.code, 0) << unnamed.text;
    EXPECT_EQ(unnamed.text, "Defaulted container \"app\" out of: app, sidecar\n");

    script.tickLines = 3;
    script.tickEvery = std::chrono::milliseconds(100);
    server.setLogScript("default", "pair", "sidecar", script);
    auto follow = run({"logs", "-f", "pair", "-c", "sidecar", "--tail=1"});
    EXPECT_EQ(follow.code, 0) << follow.text;
    EXPECT_EQ(follow.text, "three\ntick 1\ntick 2\ntick 3\n");
}

TEST_F(KubectlStreamingTest, TopShowsTheUsageOfPodsAndNodes) {
    server.setPodUsage("default", "web-1", {{"app", "250m", "64Mi"}});
    server.setPodUsage("default", "pair", {{"app", "100m", "10Mi"}, {"sidecar", "5m", "2Mi"}});
    server.setNodeUsage("node-a", "2", "2Gi");
    server.setNodeUsage("node-b", "500m", "1Gi");
    auto pods = run({"top", "pods"});
    EXPECT_EQ(pods.code, 0) << pods.text;
    EXPECT_TRUE(std::regex_search(pods.text, std::regex("NAME +CPU\\(cores\\) +MEMORY\\(bytes\\)"))) << pods.text;
    EXPECT_TRUE(std::regex_search(pods.text, std::regex("\nweb-1 +250m +64Mi"))) << pods.text;
    EXPECT_TRUE(std::regex_search(pods.text, std::regex("\npair +105m +12Mi"))) << pods.text;
    auto nodes = run({"top", "nodes"});
    EXPECT_EQ(nodes.code, 0) << nodes.text;
    EXPECT_TRUE(std::regex_search(nodes.text, std::regex("\nnode-a +2000m +50% +2048Mi +25%"))) << nodes.text;

    server.setMetricsState(MetricsState::notInstalled);
    auto missing = run({"top", "pods"});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.text.find("Metrics API not available"), std::string::npos) << missing.text;
}

TEST_F(KubectlStreamingTest, CordonAndUncordonMarkTheNode) {
    auto cordon = run({"cordon", "node-b"});
    EXPECT_EQ(cordon.code, 0) << cordon.text;
    EXPECT_EQ(cordon.text, "node/node-b cordoned\n");
    auto stored = server.object({{"", "nodes"}, "", "node-b"});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("spec").at("unschedulable"), true);
    auto uncordon = run({"uncordon", "node-b"});
    EXPECT_EQ(uncordon.code, 0) << uncordon.text;
    EXPECT_EQ(uncordon.text, "node/node-b uncordoned\n");
    EXPECT_FALSE(server.object({{"", "nodes"}, "", "node-b"})->at("spec").as_object().contains("unschedulable"));
}

TEST_F(KubectlStreamingTest, DrainWaitsForABudgetToBeRelaxed) {
    server.seed(boost::json::parse(R"({"apiVersion":"policy/v1","kind":"PodDisruptionBudget",
        "metadata":{"name":"web-pdb","namespace":"default"},"spec":{"minAvailable":2,"selector":{"matchLabels":{"app":"web"}}}})")
                    .as_object());
    auto drain = startKubectl(kubeconfig_, {"drain", "node-a", "--ignore-daemonsets", "--timeout=120s"});
    drain.closeInput();
    // Three healthy pods and two needed: one eviction goes through, the other is refused and retried.
    ASSERT_TRUE(drain.readUntil("Cannot evict pod as it would violate the pod's disruption budget.")) << drain.text();
    EXPECT_NE(drain.text().find("node/node-a cordoned"), std::string::npos) << drain.text();
    server.modify({{"policy", "poddisruptionbudgets"}, "default", "web-pdb"},
                  [](boost::json::object& pdb) { pdb["spec"].as_object()["minAvailable"] = 1; });
    EXPECT_EQ(drain.finish(), 0) << drain.text();
    EXPECT_NE(drain.text().find("node/node-a drained"), std::string::npos) << drain.text();
    EXPECT_FALSE(server.object({{"", "pods"}, "default", "web-1"}));
    EXPECT_FALSE(server.object({{"", "pods"}, "default", "web-2"}));
    EXPECT_TRUE(server.object({{"", "pods"}, "default", "pair"}));
    EXPECT_EQ(server.object({{"", "nodes"}, "", "node-a"})->at("spec").at("unschedulable"), true);
}

}  // namespace
}  // namespace kubetest::testing
