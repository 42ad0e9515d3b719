// Checks what the standalone test API server serves against the machine's kubectl: what kubectl
// prints must be what it prints against a real API server.
#include "tests/support/tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char* const kubectlPath = "/usr/bin/kubectl";

using kubetest::testing::ChildProcess;

ChildProcess start(const std::vector<std::string>& args, const std::string& kubeconfig) {
    std::map<std::string, std::string> environment{{"HOME", std::filesystem::temp_directory_path().string()}};
    if (!kubeconfig.empty()) environment["KUBECONFIG"] = kubeconfig;
    return ChildProcess(args, environment);
}

// Collapses runs of spaces so that column layout does not matter to comparisons.
std::string squeeze(const std::string& text) { return std::regex_replace(text, std::regex(" +"), " "); }

class KubectlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (access(kubectlPath, X_OK) != 0) return;
        directory = std::filesystem::temp_directory_path() / ("kubetest-kubectl-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        kubeconfig = (directory / "config").string();
        server.emplace(start({KUBETEST_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--kubeconfig-out", kubeconfig,
                               "--scenario", "demo"},
                             ""));
        ASSERT_TRUE(server->readUntil("https://127.0.0.1:")) << server->text();
        ASSERT_TRUE(server->readUntil("\n")) << server->text();
    }
    static void TearDownTestSuite() {
        if (server) server->stop(SIGTERM);
        server.reset();
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }
    void SetUp() override {
        if (access(kubectlPath, X_OK) != 0) GTEST_SKIP() << "kubectl is not installed at " << kubectlPath << "; skipping the kubectl checks";
        ASSERT_TRUE(server);
    }

    struct Result {
        int code;
        std::string output;
    };
    static Result kubectl(std::vector<std::string> args) {
        args.insert(args.begin(), kubectlPath);
        auto child = start(args, kubeconfig);
        int code = child.finish();
        return {code, child.text()};
    }
    static std::string write(const std::string& name, const std::string& text) {
        auto path = directory / name;
        std::ofstream(path) << text;
        return path.string();
    }

    static inline std::optional<ChildProcess> server;
    static inline std::filesystem::path directory;
    static inline std::string kubeconfig;
};

TEST_F(KubectlTest, GetNamespacesPrintsTheServersTable) {
    auto result = kubectl({"get", "ns"});
    EXPECT_EQ(result.code, 0) << result.output;
    auto text = squeeze(result.output);
    EXPECT_EQ(text.rfind("NAME STATUS AGE\n", 0), 0u) << result.output;
    for (const char* ns : {"default Active 3d\n", "kube-system Active 3d\n", "shop Active 3d\n", "payments Active 3d\n",
                           "monitoring Active 3d\n"})
        EXPECT_NE(text.find(ns), std::string::npos) << ns << "\n" << result.output;
}

TEST_F(KubectlTest, WidePodListShowsEveryColumnAndPodState) {
    auto result = kubectl({"get", "pods", "-A", "-o", "wide"});
    EXPECT_EQ(result.code, 0) << result.output;
    auto text = squeeze(result.output);
    EXPECT_EQ(text.rfind("NAMESPACE NAME READY STATUS RESTARTS AGE IP NODE NOMINATED NODE READINESS GATES\n", 0), 0u) << result.output;
    EXPECT_TRUE(std::regex_search(text, std::regex("shop api-7d4b9c8f5-bx11q 0/1 CrashLoopBackOff 7 \\([0-9]+m[0-9]*s? ago\\) 5h 10\\.244\\.0\\.6 worker-2 <none> <none>")))
        << result.output;
    EXPECT_NE(text.find("payments ledger-7d4b9c8f5-ax10q 0/1 Pending 0 5h <none> <none> <none> <none>"), std::string::npos) << result.output;
    EXPECT_NE(text.find("nightly-report-28833120-x7k2p 0/1 Completed 0"), std::string::npos) << result.output;
    auto narrow = squeeze(kubectl({"get", "pods", "-n", "shop"}).output);
    EXPECT_EQ(narrow.rfind("NAME READY STATUS RESTARTS AGE\n", 0), 0u) << narrow;
}

TEST_F(KubectlTest, NodesShowConditionsAndCordons) {
    auto text = squeeze(kubectl({"get", "nodes"}).output);
    EXPECT_NE(text.find("control-plane Ready control-plane 3d v1.36.0"), std::string::npos) << text;
    EXPECT_NE(text.find("worker-2 NotReady <none> 3d v1.36.0"), std::string::npos) << text;
    EXPECT_NE(text.find("worker-3 Ready,SchedulingDisabled <none> 3d v1.36.0"), std::string::npos) << text;
}

TEST_F(KubectlTest, ApiResourcesAndRawDiscovery) {
    auto text = squeeze(kubectl({"api-resources"}).output);
    EXPECT_EQ(text.rfind("NAME SHORTNAMES APIVERSION NAMESPACED KIND\n", 0), 0u) << text;
    EXPECT_NE(text.find("\ndeployments deploy apps/v1 true Deployment\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nnamespaces ns v1 false Namespace\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nwidgets wd example.com/v1 true Widget\n"), std::string::npos) << text;
    auto raw = kubectl({"get", "--raw", "/apis"});
    EXPECT_EQ(raw.code, 0);
    EXPECT_EQ(raw.output.rfind("{\"kind\":\"APIGroupList\",\"apiVersion\":\"v1\",\"groups\":[", 0), 0u) << raw.output;
}

TEST_F(KubectlTest, WatchPrintsChangesAsTheyHappen) {
    auto watch = start({kubectlPath, "get", "pods", "-n", "monitoring", "-w"}, kubeconfig);
    ASSERT_TRUE(watch.readUntil("grafana-7d4b9c8f5-ax10q")) << watch.text();
    auto label = kubectl({"label", "pod", "-n", "monitoring", "grafana-7d4b9c8f5-ax10q", "watched=yes"});
    EXPECT_EQ(label.code, 0) << label.output;
    bool second = watch.readUntil("grafana-7d4b9c8f5-ax10q", std::chrono::seconds(30), watch.text().find("grafana") + 1);
    watch.stop(SIGTERM);
    EXPECT_TRUE(second) << watch.text();
}

TEST_F(KubectlTest, CustomResourcesCanBeDefinedAppliedAndEdited) {
    auto crd = write("crd.yaml", R"(apiVersion: apiextensions.k8s.io/v1
kind: CustomResourceDefinition
metadata:
  name: gadgets.example.org
spec:
  group: example.org
  scope: Namespaced
  names: {plural: gadgets, singular: gadget, kind: Gadget}
  versions:
  - name: v1
    served: true
    storage: true
    schema:
      openAPIV3Schema: {type: object, x-kubernetes-preserve-unknown-fields: true}
    additionalPrinterColumns:
    - {name: Color, type: string, jsonPath: .spec.color}
)");
    auto object = write("gadget.yaml", "apiVersion: example.org/v1\nkind: Gadget\nmetadata:\n  name: g1\n  namespace: default\nspec:\n  color: red\n");
    auto created = kubectl({"create", "-f", crd});
    EXPECT_EQ(created.output, "customresourcedefinition.apiextensions.k8s.io/gadgets.example.org created\n");
    EXPECT_EQ(kubectl({"apply", "-f", object}).output, "gadget.example.org/g1 created\n");
    EXPECT_EQ(squeeze(kubectl({"get", "gadgets"}).output), "NAME COLOR\ng1 red\n");
    EXPECT_EQ(kubectl({"apply", "-f", object}).output, "gadget.example.org/g1 unchanged\n");
    EXPECT_EQ(kubectl({"label", "gadget", "g1", "tier=gold"}).output, "gadget.example.org/g1 labeled\n");
    EXPECT_EQ(kubectl({"annotate", "gadget", "g1", "note=hi"}).output, "gadget.example.org/g1 annotated\n");
    EXPECT_EQ(kubectl({"get", "gadget", "g1", "-o", "jsonpath={.metadata.labels.tier} {.metadata.annotations.note}"}).output,
              "gold hi");
    auto edited = write("gadget.yaml", "apiVersion: example.org/v1\nkind: Gadget\nmetadata:\n  name: g1\n  namespace: default\nspec:\n  color: blue\n");
    EXPECT_EQ(kubectl({"apply", "-f", edited}).output, "gadget.example.org/g1 configured\n");
    EXPECT_EQ(squeeze(kubectl({"get", "gadgets"}).output), "NAME COLOR\ng1 blue\n");
}

TEST_F(KubectlTest, PatchOfEveryTypeAndScale) {
    EXPECT_EQ(kubectl({"-n", "shop", "patch", "deployment", "web", "--type", "merge", "-p", R"({"spec":{"replicas":4}})"}).output,
              "deployment.apps/web patched\n");
    EXPECT_EQ(kubectl({"-n", "shop", "patch", "deployment", "web", "--type", "strategic", "-p",
                       R"({"spec":{"template":{"spec":{"containers":[{"name":"web","image":"nginx:1.28"}]}}}})"})
                  .output,
              "deployment.apps/web patched\n");
    EXPECT_EQ(kubectl({"-n", "shop", "patch", "deployment", "web", "--type", "json", "-p",
                       R"([{"op":"replace","path":"/spec/replicas","value":2}])"})
                  .output,
              "deployment.apps/web patched\n");
    EXPECT_EQ(kubectl({"-n", "shop", "get", "deployment", "web", "-o",
                       "jsonpath={.spec.replicas} {.spec.template.spec.containers[0].name}={.spec.template.spec.containers[0].image}"})
                  .output,
              "2 web=nginx:1.28");
    EXPECT_EQ(kubectl({"-n", "shop", "scale", "deployment", "web", "--replicas=5"}).output, "deployment.apps/web scaled\n");
    EXPECT_EQ(kubectl({"-n", "shop", "get", "deployment", "web", "-o", "jsonpath={.spec.replicas}"}).output, "5");
    auto unchanged = kubectl({"-n", "shop", "patch", "deployment", "web", "--type", "merge", "-p", R"({"spec":{"replicas":5}})"});
    EXPECT_EQ(unchanged.output, "deployment.apps/web patched (no change)\n");
}

TEST_F(KubectlTest, DeleteWithAndWithoutServerDryRun) {
    auto dry = kubectl({"-n", "shop", "delete", "configmap", "web-config", "--dry-run=server"});
    EXPECT_EQ(dry.output, "configmap \"web-config\" deleted (server dry run)\n");
    EXPECT_EQ(kubectl({"-n", "shop", "get", "configmap", "web-config", "-o", "name"}).output, "configmap/web-config\n");
    EXPECT_EQ(kubectl({"-n", "shop", "delete", "configmap", "web-config"}).output, "configmap \"web-config\" deleted\n");
    auto gone = kubectl({"-n", "shop", "get", "configmap", "web-config"});
    EXPECT_NE(gone.code, 0);
    EXPECT_EQ(gone.output, "Error from server (NotFound): configmaps \"web-config\" not found\n");
}

TEST_F(KubectlTest, RestrictedUserListsItsRightsAndIsRefusedTheRest) {
    auto list = kubectl({"--context", "restricted", "auth", "can-i", "--list"});
    EXPECT_EQ(list.code, 0) << list.output;
    auto text = squeeze(list.output);
    EXPECT_EQ(text.rfind("Resources Non-Resource URLs Resource Names Verbs\n", 0), 0u) << list.output;
    EXPECT_NE(text.find("\nconfigmaps [] [] [get list watch create update patch delete]\n"), std::string::npos) << list.output;
    EXPECT_NE(text.find("\ndeployments.apps [] [] [get list watch]\n"), std::string::npos) << list.output;
    EXPECT_EQ(text.find("secrets"), std::string::npos) << list.output;
    EXPECT_EQ(kubectl({"--context", "restricted", "auth", "can-i", "delete", "pods"}).output, "no\n");
    EXPECT_EQ(kubectl({"auth", "can-i", "delete", "pods"}).output, "yes\n");
    auto refused = kubectl({"--context", "restricted", "get", "secrets"});
    EXPECT_NE(refused.code, 0);
    EXPECT_EQ(refused.output,
              "Error from server (Forbidden): secrets is forbidden: User \"kubetest-viewer\" cannot list resource "
              "\"secrets\" in API group \"\" in the namespace \"default\"\n");
}

TEST_F(KubectlTest, ClosedContextFailsToConnect) {
    auto result = kubectl({"--context", "closed", "get", "ns", "--request-timeout=10s"});
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.output.find("connection refused"), std::string::npos) << result.output;
}

}  // namespace
