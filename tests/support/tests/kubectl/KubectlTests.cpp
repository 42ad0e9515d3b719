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

TEST_F(KubectlTest, BuiltInKindsAreCreatedFromProtobufBodies) {
    auto ns = kubectl({"create", "namespace", "wire", "-v=8"});
    EXPECT_EQ(ns.code, 0) << ns.output;
    EXPECT_NE(ns.output.find("Content-Type: application/vnd.kubernetes.protobuf"), std::string::npos) << ns.output;
    EXPECT_NE(ns.output.find("namespace/wire created"), std::string::npos) << ns.output;
    EXPECT_EQ(kubectl({"-n", "wire", "create", "configmap", "settings", "--from-literal=mode=fast"}).output,
              "configmap/settings created\n");
    EXPECT_EQ(kubectl({"-n", "wire", "create", "secret", "generic", "login", "--from-literal=user=ada"}).output,
              "secret/login created\n");
    EXPECT_EQ(kubectl({"-n", "wire", "create", "deployment", "api", "--image=nginx:1.27", "--replicas=2", "--port=8080"}).output,
              "deployment.apps/api created\n");
    EXPECT_EQ(kubectl({"-n", "wire", "get", "configmap", "settings", "-o", "jsonpath={.data.mode}"}).output, "fast");
    EXPECT_EQ(kubectl({"-n", "wire", "get", "secret", "login", "-o", "jsonpath={.type} {.data.user}"}).output, "Opaque YWRh");
    // What the body carried, then what the server defaults.
    EXPECT_EQ(kubectl({"-n", "wire", "get", "deployment", "api", "-o",
                       "jsonpath={.spec.replicas} {.spec.selector.matchLabels.app} {.spec.template.spec.containers[0].image} "
                       "{.spec.template.spec.containers[0].ports[0].containerPort} {.spec.strategy.rollingUpdate.maxSurge} "
                       "{.spec.template.spec.containers[0].imagePullPolicy} {.spec.template.spec.restartPolicy} "
                       "{.metadata.managedFields[0].manager}/{.metadata.managedFields[0].operation}"})
                  .output,
              "2 api nginx:1.27 8080 25% IfNotPresent Always kubectl-create/Update");
}

TEST_F(KubectlTest, ServerSideApplyTracksManagersAndConflicts) {
    auto config = [&](int replicas) {
        return write("ssa.yaml", "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: ledger\n  namespace: default\n"
                                 "spec:\n  replicas: " + std::to_string(replicas) +
                                 "\n  selector:\n    matchLabels: {app: ledger}\n  template:\n    metadata:\n      labels: {app: ledger}\n"
                                 "    spec:\n      containers:\n      - name: ledger\n        image: ledger:2\n");
    };
    auto file = config(2);
    EXPECT_EQ(kubectl({"apply", "--server-side", "-f", file}).output, "deployment.apps/ledger serverside-applied\n");
    auto again = kubectl({"apply", "--server-side", "-f", file});
    EXPECT_EQ(again.output, "deployment.apps/ledger serverside-applied\n");
    EXPECT_EQ(kubectl({"get", "deployment", "ledger", "-o",
                       "jsonpath={.metadata.managedFields[0].manager} {.metadata.managedFields[0].operation} "
                       "{.metadata.managedFields[0].fieldsType}"})
                  .output,
              "kubectl Apply FieldsV1");
    file = config(5);
    auto conflict = kubectl({"apply", "--server-side", "--field-manager=ops", "-f", file});
    EXPECT_NE(conflict.code, 0);
    EXPECT_NE(conflict.output.find("Apply failed with 1 conflict: conflict with \"kubectl\" using apps/v1: .spec.replicas"),
              std::string::npos)
        << conflict.output;
    EXPECT_EQ(kubectl({"apply", "--server-side", "--field-manager=ops", "--force-conflicts", "-f", file}).output,
              "deployment.apps/ledger serverside-applied\n");
    EXPECT_EQ(kubectl({"get", "deployment", "ledger", "-o", "jsonpath={.spec.replicas}"}).output, "5");
}

TEST_F(KubectlTest, InvalidObjectsAreRefusedWithTheServersCauses) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    auto manifest = write("invalid.yaml", "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: broken\nspec:\n  replicas: -1\n"
                                          "  selector:\n    matchLabels: {app: b}\n  template:\n    metadata:\n      labels: {app: b}\n"
                                          "    spec:\n      containers: [{name: b, image: b}]\n");
    auto unknown = write("unknown.yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: typo\ndata: {a: b}\ndatta: {c: d}\n");
    std::vector<Case> cases{
        {{"create", "namespace", "Bad_Name"},
         "The Namespace \"Bad_Name\" is invalid: metadata.name: Invalid value: \"Bad_Name\": a lowercase RFC 1123 label must "
         "consist of lower case alphanumeric characters or '-', and must start and end with an alphanumeric character"},
        {{"create", "-f", manifest},
         "The Deployment \"broken\" is invalid: spec.replicas: Invalid value: -1: must be greater than or equal to 0"},
        {{"create", "-f", unknown},
         "ConfigMap in version \"v1\" cannot be handled as a ConfigMap: strict decoding error: unknown field \"datta\""},
        {{"-n", "shop", "patch", "service", "web", "-p", R"({"spec":{"clusterIP":"10.0.0.10"}})"},
         "The Service \"web\" is invalid: spec.clusterIP: Invalid value: \"10.0.0.10\": field is immutable"},
    };
    for (const auto& c : cases) {
        auto result = kubectl(c.args);
        EXPECT_NE(result.code, 0) << c.args.back();
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
}

TEST_F(KubectlTest, ImpersonationFollowsTheAccessRules) {
    auto me = squeeze(kubectl({"auth", "whoami"}).output);
    EXPECT_EQ(me, "ATTRIBUTE VALUE\nUsername kubetest-admin\nGroups [system:masters system:authenticated]\n");
    auto jane = squeeze(kubectl({"--as", "jane", "--as-group", "auditors", "auth", "whoami"}).output);
    EXPECT_EQ(jane, "ATTRIBUTE VALUE\nUsername jane\nGroups [auditors system:authenticated]\n");
    auto viewer = kubectl({"--as", "kubetest-viewer", "get", "secrets"});
    EXPECT_EQ(viewer.output,
              "Error from server (Forbidden): secrets is forbidden: User \"kubetest-viewer\" cannot list resource "
              "\"secrets\" in API group \"\" in the namespace \"default\"\n");
    auto refused = kubectl({"--context", "restricted", "--as", "jane", "get", "pods"});
    EXPECT_EQ(refused.output,
              "Error from server (Forbidden): users \"jane\" is forbidden: User \"kubetest-viewer\" cannot impersonate "
              "resource \"users\" in API group \"\" at the cluster scope\n");
}

TEST_F(KubectlTest, CurrentGroupsAndOpenApiDocumentsAreServed) {
    auto versions = kubectl({"api-versions"}).output;
    for (const char* groupVersion : {"authentication.k8s.io/v1\n", "autoscaling/v1\n", "autoscaling/v2\n",
                                     "certificates.k8s.io/v1\n", "events.k8s.io/v1\n"})
        EXPECT_NE(versions.find(groupVersion), std::string::npos) << groupVersion << versions;
    auto explained = kubectl({"explain", "deployment.spec.replicas"});
    EXPECT_EQ(explained.code, 0) << explained.output;
    EXPECT_NE(explained.output.find("FIELD: replicas <integer>"), std::string::npos) << explained.output;
    EXPECT_NE(squeeze(explained.output).find("Number of desired pods."), std::string::npos) << explained.output;
    auto v2 = kubectl({"get", "--raw", "/openapi/v2"});
    EXPECT_NE(v2.output.find("\"io.k8s.api.apps.v1.DeploymentSpec\""), std::string::npos) << v2.output.substr(0, 400);
}

TEST_F(KubectlTest, DeeplyNestedSchemasAreAccepted) {
    std::string schema = "{type: string}";
    for (int level = 0; level < 60; ++level) schema = "{type: object, properties: {inner: " + schema + "}}";
    auto crd = write("deep.yaml", "apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\nmetadata:\n"
                                  "  name: depths.example.org\nspec:\n  group: example.org\n  scope: Namespaced\n"
                                  "  names: {plural: depths, singular: depth, kind: Depth}\n  versions:\n  - name: v1\n"
                                  "    served: true\n    storage: true\n    schema:\n      openAPIV3Schema: " + schema + "\n");
    auto created = kubectl({"create", "-f", crd});
    EXPECT_EQ(created.output, "customresourcedefinition.apiextensions.k8s.io/depths.example.org created\n");
}

}  // namespace
