// Checks what the standalone test API server serves against the machine's kubectl: what kubectl
// prints must be what it prints against a real API server.
#include "tests/support/tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Starts one demo server process for the suite and runs the installed kubectl against it,
// comparing output and exit codes with the text a cluster would give. start() launches a child;
// kubectl() runs one to its end, while tests of watches, followed logs and port forwards hold the
// child themselves, wait for output with readUntil and stop it with SIGTERM. The server is shared,
// so what a test creates, changes or deletes stays that way for the tests after it. Tests that
// need a known state therefore bring their own objects or namespaces, and pods with random names
// are looked up through podOf.
const char* const kubectlPath = "/usr/bin/kubectl";

using kubetest::testing::ChildProcess;

// HOME points at the temporary directory so that kubectl does not pick up the user's own
// configuration or cache there. An empty kubeconfig leaves KUBECONFIG unset here, which is how the
// server itself is started, since it writes that file instead of reading it.
ChildProcess start(const std::vector<std::string>& args, const std::string& kubeconfig) {
    std::map<std::string, std::string> environment{{"HOME", std::filesystem::temp_directory_path().string()}};
    if (!kubeconfig.empty()) environment["KUBECONFIG"] = kubeconfig;
    return ChildProcess(args, environment);
}

// Collapses runs of spaces so that column layout does not matter to comparisons.
std::string squeeze(const std::string& text) { return std::regex_replace(text, std::regex(" +"), " "); }

// Holds the server, its directory and its kubeconfig as static members, because googletest builds
// a new fixture object for each test while the server has to survive from SetUpTestSuite to
// TearDownTestSuite.
class KubectlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves `server` empty and `directory` unset; SetUp then skips each test
        // and TearDownTestSuite finds nothing to stop or remove.
        if (access(kubectlPath, X_OK) != 0) return;
        directory = std::filesystem::temp_directory_path() / ("kubetest-kubectl-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        kubeconfig = (directory / "config").string();
        // Port 0 lets the system choose a free port, so several runs can coexist. kubectl learns
        // the address from the kubeconfig that the server writes to the given path.
        server.emplace(start({KUBETEST_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--kubeconfig-out", kubeconfig,
                               "--scenario", "demo"},
                             ""));
        // The announced address is the sign that kubectl may be started. Tests running earlier
        // could find no kubeconfig or no listener.
        ASSERT_TRUE(server->readUntil("https://127.0.0.1:")) << server->text();
        ASSERT_TRUE(server->readUntil("\n")) << server->text();
    }
    static void TearDownTestSuite() {
        // The process ends before its directory is removed, and the reset destroys the child here
        // instead of leaving it to static destruction at program exit.
        if (server) server->stop(SIGTERM);
        server.reset();
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }
    void SetUp() override {
        if (access(kubectlPath, X_OK) != 0) GTEST_SKIP() << "kubectl is not installed at " << kubectlPath << "; skipping the kubectl checks";
        // With kubectl present, an empty optional means the suite setup failed, and the test stops
        // before it uses a server that does not exist.
        ASSERT_TRUE(server);
    }

    struct Result {
        int code;
        std::string output;
    };
    // Takes the arguments by value because the program path is put in front of them. The text is
    // read after finish(), when the child has written everything. It carries kubectl's error
    // output as well as its normal output, which is why tests can compare warnings and refusals
    // with it.
    static Result kubectl(std::vector<std::string> args) {
        args.insert(args.begin(), kubectlPath);
        auto child = start(args, kubeconfig);
        int code = child.finish();
        return {code, child.text()};
    }
    // The name of the first pod the selector picks; the demo's pod names are random.
    static std::string podOf(const std::string& ns, const std::string& selector, const std::string& status = "Running") {
        // Prints one line for each pod: its name, a space and the state of its first container as
        // JSON, for example `api-x {"waiting":{"reason":"CrashLoopBackOff"}}`. A pod that has no
        // container status yet gives a name with nothing after it and so does not match.
        auto result = kubectl({"get", "pods", "-n", ns, "-l", selector, "-o",
                               "jsonpath={range .items[*]}{.metadata.name} {.status.containerStatuses[0].state}{\"\\n\"}{end}"});
        std::istringstream lines(result.output);
        std::string line;
        // A running state has no reason to look for, so the JSON key "running", quotes included,
        // stands for it. Other values, such as CrashLoopBackOff, are searched for as they are.
        std::string wanted = status == "Running" ? "\"running\"" : status;
        while (std::getline(lines, line))
            if (line.find(wanted) != std::string::npos) return line.substr(0, line.find(' '));
        // ASSERT macros cannot be used in a function that returns a value. The failure is recorded
        // here, and the name "none" lets the caller go on to a readable error from kubectl.
        ADD_FAILURE() << "no pod " << selector << " in " << ns << " is " << status << ":\n" << result.output;
        return "none";
    }
    static std::string write(const std::string& name, const std::string& text) {
        auto path = directory / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before kubectl opens it. A second call with the same name overwrites the first
        // text.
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
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The tests below use the same idiom for headers and JSON prefixes.
    EXPECT_EQ(text.rfind("NAME STATUS AGE\n", 0), 0u) << result.output;
    for (const char* ns : {"default Active 12d\n", "kube-system Active 12d\n", "shop Active 9d\n", "payments Active 11d\n",
                           "monitoring Active 12d\n"})
        EXPECT_NE(text.find(ns), std::string::npos) << ns << "\n" << result.output;
}

TEST_F(KubectlTest, WidePodListShowsEveryColumnAndPodState) {
    auto result = kubectl({"get", "pods", "-A", "-o", "wide"});
    EXPECT_EQ(result.code, 0) << result.output;
    auto text = squeeze(result.output);
    EXPECT_EQ(text.rfind("NAMESPACE NAME READY STATUS RESTARTS AGE IP NODE NOMINATED NODE READINESS GATES\n", 0), 0u) << result.output;
    // Patterns stand in for what differs between runs: the ten-character template hash, the
    // five-character tail, ages and the last part of an address. "4[67]m ago" leaves room for a
    // minute to pass between the server's start and this listing. The Pending pod has neither IP
    // nor node because it was not scheduled, while the one that cannot pull its image has both.
    const char* const rows[] = {
        "shop api-[b-z2-9]{10}-[b-z2-9]{5} 0/1 CrashLoopBackOff 7 \\(4[67]m ago\\) [0-9hm]+ 10\\.244\\.1\\.[0-9]+ worker-1 <none> <none>",
        "payments ledger-[b-z2-9]{10}-[b-z2-9]{5} 0/1 Pending 0 [0-9hm]+ <none> <none> <none> <none>",
        "payments ledger-[b-z2-9]{10}-[b-z2-9]{5} 0/1 ImagePullBackOff 0 [0-9hm]+ 10\\.244\\.1\\.[0-9]+ worker-1 <none> <none>",
        "payments nightly-report-[0-9]+-[b-z2-9]{5} 0/1 Completed 0 [0-9dh]+ 10\\.244\\.[13]\\.[0-9]+ worker-[13] <none> <none>",
        "payments postgres-0 1/1 Running 0 2d 10\\.244\\.1\\.[0-9]+ worker-1 <none> <none>",
        "kube-system kube-proxy-[b-z2-9]{5} 1/1 Running 0 12d 192\\.168\\.49\\.2 control-plane <none> <none>",
        "default hello-[b-z2-9]{10}-[b-z2-9]{5} 1/1 Running 0 [0-9hm]+ 10\\.244\\.3\\.[0-9]+ worker-3 <none> <none>",
    };
    for (const char* row : rows) EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << result.output;
    // Listing a single namespace without "wide" drops the NAMESPACE column and everything after
    // AGE.
    auto narrow = squeeze(kubectl({"get", "pods", "-n", "shop"}).output);
    EXPECT_EQ(narrow.rfind("NAME READY STATUS RESTARTS AGE\n", 0), 0u) << narrow;
}

// Covers three node states: ready, not ready, and ready but cordoned, which kubectl shows as a
// second word after the comma. The same worker-2 has no usage figures in the test of `top`.
TEST_F(KubectlTest, NodesShowConditionsAndCordons) {
    auto text = squeeze(kubectl({"get", "nodes"}).output);
    EXPECT_NE(text.find("control-plane Ready control-plane 12d v1.36.0"), std::string::npos) << text;
    EXPECT_NE(text.find("worker-2 NotReady <none> 12d v1.36.0"), std::string::npos) << text;
    EXPECT_NE(text.find("worker-3 Ready,SchedulingDisabled <none> 12d v1.36.0"), std::string::npos) << text;
}

TEST_F(KubectlTest, ApiResourcesAndRawDiscovery) {
    auto text = squeeze(kubectl({"api-resources"}).output);
    EXPECT_EQ(text.rfind("NAME SHORTNAMES APIVERSION NAMESPACED KIND\n", 0), 0u) << text;
    // The newline on both sides ties the expected text to one whole row, so a longer resource name
    // or an extra column does not pass. The namespaces row shows "false" because that kind is
    // cluster-scoped, and widgets shows a custom kind listed beside the built-in ones.
    EXPECT_NE(text.find("\ndeployments deploy apps/v1 true Deployment\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nnamespaces ns v1 false Namespace\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nwidgets wd example.com/v1 true Widget\n"), std::string::npos) << text;
    auto raw = kubectl({"get", "--raw", "/apis"});
    EXPECT_EQ(raw.code, 0);
    // A raw request prints the body unchanged, so this also fixes the order of the leading JSON
    // keys.
    EXPECT_EQ(raw.output.rfind("{\"kind\":\"APIGroupList\",\"apiVersion\":\"v1\",\"groups\":[", 0), 0u) << raw.output;
}

TEST_F(KubectlTest, WatchPrintsChangesAsTheyHappen) {
    std::string pod = podOf("monitoring", "app=grafana");
    auto watch = start({kubectlPath, "get", "pods", "-n", "monitoring", "-w"}, kubeconfig);
    // The first listing must be out before the label is set. Otherwise the change could already be
    // part of that listing, and no second line would follow.
    ASSERT_TRUE(watch.readUntil(pod)) << watch.text();
    auto label = kubectl({"label", "pod", "-n", "monitoring", pod, "watched=yes"});
    EXPECT_EQ(label.code, 0) << label.output;
    // The search starts one character after the pod's first appearance, so only a repeated line
    // satisfies it: with the name first found at 70, it looks from 71 on. The label is not a
    // column, so the new row can look the same as the old one.
    bool second = watch.readUntil(pod, std::chrono::seconds(30), watch.text().find(pod) + 1);
    watch.stop(SIGTERM);
    EXPECT_TRUE(second) << watch.text();
}

TEST_F(KubectlTest, CustomResourcesCanBeDefinedAppliedAndEdited) {
    // The declared Color column takes the place of the default AGE column, which is why the
    // listings below expect just "NAME COLOR". The schema keeps unknown fields, so spec.color is
    // stored although it is not described.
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
    // Nothing waits between the two commands, so the server has to serve the new kind by the time
    // the create has returned.
    EXPECT_EQ(kubectl({"apply", "-f", object}).output, "gadget.example.org/g1 created\n");
    EXPECT_EQ(squeeze(kubectl({"get", "gadgets"}).output), "NAME COLOR\ng1 red\n");
    // Applying the same file again has to end in no change at all. That holds only if the server
    // returns the object, including kubectl's last-applied annotation, as it was stored.
    EXPECT_EQ(kubectl({"apply", "-f", object}).output, "gadget.example.org/g1 unchanged\n");
    EXPECT_EQ(kubectl({"label", "gadget", "g1", "tier=gold"}).output, "gadget.example.org/g1 labeled\n");
    EXPECT_EQ(kubectl({"annotate", "gadget", "g1", "note=hi"}).output, "gadget.example.org/g1 annotated\n");
    EXPECT_EQ(kubectl({"get", "gadget", "g1", "-o", "jsonpath={.metadata.labels.tier} {.metadata.annotations.note}"}).output,
              "gold hi");
    // Writes over the file behind `object`; both variables hold the same path. The changed colour
    // now makes the same command report "configured".
    auto edited = write("gadget.yaml", "apiVersion: example.org/v1\nkind: Gadget\nmetadata:\n  name: g1\n  namespace: default\nspec:\n  color: blue\n");
    EXPECT_EQ(kubectl({"apply", "-f", edited}).output, "gadget.example.org/g1 configured\n");
    EXPECT_EQ(squeeze(kubectl({"get", "gadgets"}).output), "NAME COLOR\ng1 blue\n");
}

TEST_F(KubectlTest, PatchOfEveryTypeAndScale) {
    // A Deployment of its own: the controller rolls out what a patch changes, which would move the demo's counts.
    ASSERT_EQ(kubectl({"create", "namespace", "patching"}).code, 0);
    auto manifest = write("patching.yaml", "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: patching\n"
                                           "spec:\n  replicas: 3\n  selector:\n    matchLabels:\n      app: web\n  template:\n"
                                           "    metadata:\n      labels:\n        app: web\n    spec:\n      containers:\n"
                                           "      - name: web\n        image: nginx:1.27\n");
    ASSERT_EQ(kubectl({"apply", "-f", manifest}).output, "deployment.apps/web created\n");
    // Follows one Deployment through the patch types: replicas go from 3 to 4 by merge patch, the
    // image changes by strategic patch, and replicas go to 2 by JSON patch. The read after them
    // expects "2 web=nginx:1.28", so a patch that was answered but not stored would show.
    EXPECT_EQ(kubectl({"-n", "patching", "patch", "deployment", "web", "--type", "merge", "-p", R"({"spec":{"replicas":4}})"}).output,
              "deployment.apps/web patched\n");
    // A strategic patch matches list entries by container name, so the container keeps its other
    // fields. A plain merge patch would replace the whole list.
    EXPECT_EQ(kubectl({"-n", "patching", "patch", "deployment", "web", "--type", "strategic", "-p",
                       R"({"spec":{"template":{"spec":{"containers":[{"name":"web","image":"nginx:1.28"}]}}}})"})
                  .output,
              "deployment.apps/web patched\n");
    EXPECT_EQ(kubectl({"-n", "patching", "patch", "deployment", "web", "--type", "json", "-p",
                       R"([{"op":"replace","path":"/spec/replicas","value":2}])"})
                  .output,
              "deployment.apps/web patched\n");
    EXPECT_EQ(kubectl({"-n", "patching", "get", "deployment", "web", "-o",
                       "jsonpath={.spec.replicas} {.spec.template.spec.containers[0].name}={.spec.template.spec.containers[0].image}"})
                  .output,
              "2 web=nginx:1.28");
    EXPECT_EQ(kubectl({"-n", "patching", "scale", "deployment", "web", "--replicas=5"}).output, "deployment.apps/web scaled\n");
    EXPECT_EQ(kubectl({"-n", "patching", "get", "deployment", "web", "-o", "jsonpath={.spec.replicas}"}).output, "5");
    // The scale above already set 5, so this patch leaves the object as it is. kubectl says "(no
    // change)" when the object that comes back equals the one it had.
    auto unchanged = kubectl({"-n", "patching", "patch", "deployment", "web", "--type", "merge", "-p", R"({"spec":{"replicas":5}})"});
    EXPECT_EQ(unchanged.output, "deployment.apps/web patched (no change)\n");
}

TEST_F(KubectlTest, DeleteWithAndWithoutServerDryRun) {
    // A server dry run goes through the whole request but must not store the result; the read that
    // follows proves that the object is still there before the real delete.
    auto dry = kubectl({"-n", "shop", "delete", "configmap", "web-config", "--dry-run=server"});
    EXPECT_EQ(dry.output, "configmap \"web-config\" deleted (server dry run)\n");
    EXPECT_EQ(kubectl({"-n", "shop", "get", "configmap", "web-config", "-o", "name"}).output, "configmap/web-config\n");
    // Removes an object of the demo itself, so later tests in this run cannot count on web-config.
    EXPECT_EQ(kubectl({"-n", "shop", "delete", "configmap", "web-config"}).output, "configmap \"web-config\" deleted\n");
    auto gone = kubectl({"-n", "shop", "get", "configmap", "web-config"});
    EXPECT_NE(gone.code, 0);
    EXPECT_EQ(gone.output, "Error from server (NotFound): configmaps \"web-config\" not found\n");
}

TEST_F(KubectlTest, RestrictedUserListsItsRightsAndIsRefusedTheRest) {
    // The kubeconfig has several contexts; this one logs in as a user with few rights, while
    // commands without --context run as the administrator.
    auto list = kubectl({"--context", "restricted", "auth", "can-i", "--list"});
    EXPECT_EQ(list.code, 0) << list.output;
    auto text = squeeze(list.output);
    EXPECT_EQ(text.rfind("Resources Non-Resource URLs Resource Names Verbs\n", 0), 0u) << list.output;
    EXPECT_NE(text.find("\nconfigmaps [] [] [get list watch create update patch delete]\n"), std::string::npos) << list.output;
    EXPECT_NE(text.find("\ndeployments.apps [] [] [get list watch]\n"), std::string::npos) << list.output;
    // Searches the whole listing, so a rule for secrets in any row would fail the test. The
    // refused request further down checks that the listing and the enforcement agree.
    EXPECT_EQ(text.find("secrets"), std::string::npos) << list.output;
    // The same question as the restricted user and then as the administrator has to give opposite
    // answers.
    EXPECT_EQ(kubectl({"--context", "restricted", "auth", "can-i", "delete", "pods"}).output, "no\n");
    EXPECT_EQ(kubectl({"auth", "can-i", "delete", "pods"}).output, "yes\n");
    auto refused = kubectl({"--context", "restricted", "get", "secrets"});
    EXPECT_NE(refused.code, 0);
    // The quoted empty group in the message is the core API group, and "default" is the namespace
    // kubectl fills in when none is given.
    EXPECT_EQ(refused.output,
              "Error from server (Forbidden): secrets is forbidden: User \"kubetest-viewer\" cannot list resource "
              "\"secrets\" in API group \"\" in the namespace \"default\"\n");
}

TEST_F(KubectlTest, ClosedContextFailsToConnect) {
    // The connection has to be refused outright. The timeout bounds the command, and ending by
    // timeout would not produce the expected words.
    auto result = kubectl({"--context", "closed", "get", "ns", "--request-timeout=10s"});
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.output.find("connection refused"), std::string::npos) << result.output;
}

TEST_F(KubectlTest, RolloutHistoryAndStatusOfADeployment) {
    auto history = kubectl({"rollout", "history", "deployment/hello"});
    EXPECT_EQ(history.code, 0) << history.output;
    // squeeze leaves one blank at the end of the first line, since it shortens runs of spaces
    // without trimming them. Revision 1 has no recorded cause, and revision 2 shows the command
    // that made it.
    EXPECT_EQ(squeeze(history.output),
              "deployment.apps/hello \nREVISION CHANGE-CAUSE\n1 <none>\n2 kubectl set image deployment/hello "
              "hello=registry.example.com/hello:1.2.0\n\n");
    auto status = kubectl({"rollout", "status", "deployment/hello", "--timeout=60s"});
    EXPECT_EQ(status.code, 0) << status.output;
    // Comparing the full output also rules out "Waiting for" lines, so the rollout must be
    // complete when the command asks.
    EXPECT_EQ(status.output, "deployment \"hello\" successfully rolled out\n");
    // Every pod runs its ReplicaSet's image, the newest revision's.
    EXPECT_EQ(kubectl({"get", "pods", "-l", "app=hello", "-o", "jsonpath={.items[*].spec.containers[0].image}"}).output,
              "registry.example.com/hello:1.2.0 registry.example.com/hello:1.2.0");
}

TEST_F(KubectlTest, DescribePodShowsItsEvents) {
    // The state is given because the same label also picks a healthy pod, which would not have the
    // back-off events checked here.
    std::string pod = podOf("shop", "app=api", "CrashLoopBackOff");
    auto result = kubectl({"describe", "pod", "-n", "shop", pod});
    EXPECT_EQ(result.code, 0) << result.output;
    auto text = squeeze(result.output);
    auto events = text.find("\nEvents:\n");
    ASSERT_NE(events, std::string::npos) << result.output;
    // The search begins at the Events heading, so the same words in the pod's description above it
    // do not count. The owner line comes before that heading and is searched for in the whole
    // text.
    for (const char* line : {" Normal Scheduled ", " default-scheduler Successfully assigned shop/", " Normal Started ",
                             " Warning BackOff ", " kubelet Back-off restarting failed container api in pod "})
        EXPECT_NE(text.find(line, events), std::string::npos) << line << "\n" << result.output;
    EXPECT_NE(text.find("Controlled By: ReplicaSet/api-"), std::string::npos) << result.output;
}

TEST_F(KubectlTest, LogsFollowAndPreviousAndNotRunningContainers) {
    std::string pod = podOf("default", "app=hello");
    auto follow = start({kubectlPath, "logs", "-f", "--tail=2", pod}, kubeconfig);
    // Two lines of history, then lines written while following: at least five in all.
    bool followed = false;
    for (int i = 0; i < 90 && !followed; ++i) {
        // Looks for a newline after what has arrived so far and waits at most a second for it. The
        // result is ignored because the line count decides, so the loop gives up after about 90
        // quiet seconds. With two lines of history, a count of five means that at least three came
        // while following.
        follow.readUntil("\n", std::chrono::seconds(1), follow.text().size());
        followed = std::count(follow.text().begin(), follow.text().end(), '\n') >= 5;
    }
    follow.stop(SIGTERM);
    EXPECT_TRUE(followed) << follow.text();
    // The level is padded to five characters, hence the blank inside "INFO " and "WARN " and none
    // inside "DEBUG" or "ERROR". The Z before it ends the timestamp.
    EXPECT_TRUE(std::regex_search(follow.text(), std::regex("Z (INFO |DEBUG|WARN |ERROR) "))) << follow.text();

    std::string crashing = podOf("shop", "app=api", "CrashLoopBackOff");
    // Reads the run before the current one. Its last line must be the fatal message that explains
    // the restarts.
    auto previous = kubectl({"logs", "-n", "shop", crashing, "--previous", "--tail=1"});
    EXPECT_EQ(previous.code, 0) << previous.output;
    EXPECT_TRUE(std::regex_search(previous.output, std::regex("^[0-9TZ:-]+ FATAL cannot start without the database, exiting \\(code 1\\)\n$")))
        << previous.output;
    // This pod's container has not been restarted, so there is no earlier run to read. The server
    // has to answer with an error that names the container, not with an empty log.
    auto none = kubectl({"logs", "-n", "default", pod, "--previous"});
    EXPECT_NE(none.code, 0);
    EXPECT_EQ(none.output, "Error from server (BadRequest): previous terminated container \"hello\" in pod \"" + pod + "\" not found\n");

    std::string pulling = podOf("payments", "app=ledger", "ImagePullBackOff");
    // The image could not be pulled, so the container has not started and has no log. The refusal
    // gives the reason it is waiting.
    auto waiting = kubectl({"logs", "-n", "payments", pulling});
    EXPECT_NE(waiting.code, 0);
    EXPECT_EQ(waiting.output, "Error from server (BadRequest): container \"ledger\" in pod \"" + pulling +
                                  "\" is waiting to start: trying and failing to pull image\n");
}

TEST_F(KubectlTest, TopShowsUsageOfRunningPodsAndReadyNodes) {
    auto pods = kubectl({"top", "pods", "-n", "shop"});
    EXPECT_EQ(pods.code, 0) << pods.output;
    auto text = squeeze(pods.output);
    // kubectl pads the last column as well, and squeeze reduces that padding to one blank, which
    // is why header and rows end in a space before the newline.
    EXPECT_EQ(text.rfind("NAME CPU(cores) MEMORY(bytes) \n", 0), 0u) << pods.output;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nweb-[b-z2-9]{10}-[b-z2-9]{5} [0-9]+m [0-9]+Mi \n"))) << pods.output;
    // One line a running pod: three of web, one of api (the other keeps crashing), two of the storefront.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << pods.output;
    auto nodes = kubectl({"top", "nodes"});
    EXPECT_EQ(nodes.code, 0) << nodes.output;
    auto table = squeeze(nodes.output);
    EXPECT_TRUE(std::regex_search(table, std::regex("\nworker-1 [0-9]+m [0-9]+% [0-9]+Mi [0-9]+% \n"))) << nodes.output;
    // A node that is not ready has no figures, but it must still get a row.
    EXPECT_TRUE(std::regex_search(table, std::regex("\nworker-2 <unknown> <unknown> <unknown> <unknown> \n"))) << nodes.output;
}

TEST_F(KubectlTest, DeletingAPodIsGracefulAndItsControllerReplacesIt) {
    std::string pod = podOf("default", "app=hello");
    // A raw watch shows the events that a table would hide. %3D is the encoded "=" inside the
    // field selector, so the stream carries this one pod.
    auto watch = start({kubectlPath, "get", "--raw",
                        "/api/v1/namespaces/default/pods?watch=1&fieldSelector=metadata.name%3D" + pod},
                       kubeconfig);
    // The delete may begin only when the watch is known to be running; otherwise the events of the
    // pod's last moments could be missed.
    ASSERT_TRUE(watch.readUntil("\"type\":\"ADDED\"")) << watch.text();
    // kubectl delete waits until the object is gone, and the timeout bounds that wait.
    auto deleted = kubectl({"delete", "pod", pod, "--timeout=60s"});
    EXPECT_EQ(deleted.code, 0) << deleted.output;
    EXPECT_EQ(deleted.output, "pod \"" + pod + "\" deleted\n");
    ASSERT_TRUE(watch.readUntil("\"type\":\"DELETED\"")) << watch.text();
    watch.stop(SIGTERM);
    auto terminating = watch.text().find("\"deletionTimestamp\"");
    ASSERT_NE(terminating, std::string::npos) << watch.text();
    // Requires a MODIFIED event before the deletion timestamp. If there is none, rfind returns
    // npos, the largest value, and the comparison fails as it should. Together with the next check
    // this fixes the order: marked for deletion first, removed afterwards.
    EXPECT_LT(watch.text().rfind("\"type\":\"MODIFIED\"", terminating), terminating) << watch.text();
    EXPECT_LT(terminating, watch.text().find("\"type\":\"DELETED\"")) << watch.text();
    // The ReplicaSet keeps its two pods.
    auto names = kubectl({"get", "pods", "-l", "app=hello", "-o", "name"}).output;
    // Each name is one line, so two newlines are two pods. Nothing waits here, so the replacement
    // must exist by the time the delete has finished.
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 2) << names;
    EXPECT_EQ(names.find(pod), std::string::npos) << names;
}

TEST_F(KubectlTest, BuiltInKindsAreCreatedFromProtobufBodies) {
    // At -v=8 kubectl logs its request headers, which shows the format of the body. The log is
    // mixed with the normal output, so these checks search for text instead of comparing all of
    // it.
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
    // Secret data is returned in base64: the three bytes of "ada" become YWRh. "Opaque" is the
    // type of a generic secret.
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
    // Both calls write the same path, so `file` names one manifest whose only difference is the
    // number of replicas.
    auto config = [&](int replicas) {
        return write("ssa.yaml", "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: ledger\n  namespace: default\n"
                                 "spec:\n  replicas: " + std::to_string(replicas) +
                                 "\n  selector:\n    matchLabels: {app: ledger}\n  template:\n    metadata:\n      labels: {app: ledger}\n"
                                 "    spec:\n      containers:\n      - name: ledger\n        image: ledger:2\n");
    };
    auto file = config(2);
    EXPECT_EQ(kubectl({"apply", "--server-side", "-f", file}).output, "deployment.apps/ledger serverside-applied\n");
    // The same manager applying the same fields again must not conflict with itself.
    auto again = kubectl({"apply", "--server-side", "-f", file});
    EXPECT_EQ(again.output, "deployment.apps/ledger serverside-applied\n");
    EXPECT_EQ(kubectl({"get", "deployment", "ledger", "-o",
                       "jsonpath={.metadata.managedFields[0].manager} {.metadata.managedFields[0].operation} "
                       "{.metadata.managedFields[0].fieldsType}"})
                  .output,
              "kubectl Apply FieldsV1");
    file = config(5);
    // The second manager applies the whole manifest, but only replicas differs, 5 against 2.
    // Fields with equal values are shared between managers, so the answer must count exactly one
    // conflict and name the first manager and the field.
    auto conflict = kubectl({"apply", "--server-side", "--field-manager=ops", "-f", file});
    EXPECT_NE(conflict.code, 0);
    EXPECT_NE(conflict.output.find("Apply failed with 1 conflict: conflict with \"kubectl\" using apps/v1: .spec.replicas"),
              std::string::npos)
        << conflict.output;
    // Forcing takes the field over from the first manager. The read below then shows 5, where the
    // refused attempt had to leave 2.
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
    // The misspelt second map "datta" is what strict decoding must report; a lenient server would
    // drop it and create the object.
    auto unknown = write("unknown.yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: typo\ndata: {a: b}\ndatta: {c: d}\n");
    // Covers a bad name, a value out of range, an unknown field and a change to an immutable
    // field. The last one aims at a Service of the demo, which stays as it was because the patch
    // is refused.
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
        // Searches for the message instead of comparing everything, because kubectl may put its
        // own words in front, such as the file it was creating from.
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
}

TEST_F(KubectlTest, APodSavedBackAsReadIsReplacedAndOneWithTheNewerFieldsIsCreated) {
    // What a YAML editor does: read the pod, change a label, send it all back (kubectl validates strictly).
    auto name = kubectl({"-n", "default", "get", "pods", "-l", "app=hello", "-o", "jsonpath={.items[0].metadata.name}"}).output;
    ASSERT_FALSE(name.empty());
    auto yaml = kubectl({"-n", "default", "get", "pod", name, "-o", "yaml"}).output;
    // Two spaces of indentation single out metadata.labels; labels nested deeper in the object are
    // indented further and do not match.
    auto labels = yaml.find("\n  labels:\n");
    ASSERT_NE(labels, std::string::npos) << yaml;
    // Inserted directly after the heading, with the four spaces its entries have. The quotes
    // matter: a bare yes can be read as a boolean in YAML, and label values must be strings.
    yaml.insert(labels + std::string("\n  labels:\n").size(), "    edited: \"yes\"\n");
    // The text still contains status, managed fields and the resource version as the server
    // printed them, so the server must accept its own output under strict validation.
    auto saved = kubectl({"replace", "-f", write("saved-pod.yaml", yaml)});
    EXPECT_EQ(saved.output, "pod/" + name + " replaced\n");
    EXPECT_EQ(kubectl({"-n", "default", "get", "pod", name, "-o", "jsonpath={.metadata.labels.edited}"}).output, "yes");
    // Each of these fields has to be known to the server, since strict validation refuses an
    // object with an unknown one.
    auto sidecar = write("sidecar.yaml", R"(apiVersion: v1
kind: Pod
metadata:
  name: with-sidecar
spec:
  enableServiceLinks: false
  shareProcessNamespace: true
  topologySpreadConstraints: [{maxSkew: 1, topologyKey: kubernetes.io/hostname, whenUnsatisfiable: ScheduleAnyway}]
  initContainers: [{name: shipper, image: busybox, restartPolicy: Always}]
  containers:
  - name: app
    image: busybox
    resizePolicy: [{resourceName: cpu, restartPolicy: NotRequired}]
    volumeMounts: [{name: work, mountPath: /work, subPathExpr: $(POD_NAME)}]
  volumes: [{name: work, emptyDir: {}}]
)");
    auto created = kubectl({"create", "-f", sidecar});
    EXPECT_EQ(created.output, "pod/with-sidecar created\n");
    // Clean-up in the shared default namespace. It does not wait for the graceful end, and its
    // result is not checked.
    kubectl({"delete", "pod", "with-sidecar", "--wait=false"});
}

TEST_F(KubectlTest, ImpersonationFollowsTheAccessRules) {
    auto me = squeeze(kubectl({"auth", "whoami"}).output);
    EXPECT_EQ(me, "ATTRIBUTE VALUE\nUsername kubetest-admin\nGroups [system:masters system:authenticated]\n");
    // The impersonated identity replaces the caller's completely: the administrator's groups are
    // gone, and system:authenticated is added to the group that was asked for. The UID row appears
    // here because a UID was given.
    auto jane = squeeze(kubectl({"--as", "jane", "--as-group", "auditors", "--as-uid", "1234", "auth", "whoami"}).output);
    EXPECT_EQ(jane, "ATTRIBUTE VALUE\nUsername jane\nUID 1234\nGroups [auditors system:authenticated]\n");
    // Acting as the viewer must lead to the same refusal as logging in as that user through the
    // restricted context.
    auto viewer = kubectl({"--as", "kubetest-viewer", "get", "secrets"});
    EXPECT_EQ(viewer.output,
              "Error from server (Forbidden): secrets is forbidden: User \"kubetest-viewer\" cannot list resource "
              "\"secrets\" in API group \"\" in the namespace \"default\"\n");
    // The refusal concerns the right to impersonate, not the pods, so that check has to come
    // before the request itself is judged.
    auto refused = kubectl({"--context", "restricted", "--as", "jane", "get", "pods"});
    EXPECT_EQ(refused.output,
              "Error from server (Forbidden): users \"jane\" is forbidden: User \"kubetest-viewer\" cannot impersonate "
              "resource \"users\" in API group \"\" at the cluster scope\n");
}

TEST_F(KubectlTest, CurrentGroupsAndOpenApiDocumentsAreServed) {
    auto versions = kubectl({"api-versions"}).output;
    // The newline in each entry ends the version, so "autoscaling/v1" is not satisfied by a longer
    // version name that starts the same way.
    for (const char* groupVersion : {"authentication.k8s.io/v1\n", "autoscaling/v1\n", "autoscaling/v2\n",
                                     "certificates.k8s.io/v1\n", "events.k8s.io/v1\n"})
        EXPECT_NE(versions.find(groupVersion), std::string::npos) << groupVersion << versions;
    auto explained = kubectl({"explain", "deployment.spec.replicas"});
    EXPECT_EQ(explained.code, 0) << explained.output;
    EXPECT_NE(explained.output.find("FIELD: replicas <integer>"), std::string::npos) << explained.output;
    // The description is squeezed because kubectl indents it under its heading.
    EXPECT_NE(squeeze(explained.output).find("Number of desired pods."), std::string::npos) << explained.output;
    auto v2 = kubectl({"get", "--raw", "/openapi/v2"});
    // The document is large, so a failure prints just its first 400 characters.
    EXPECT_NE(v2.output.find("\"io.k8s.api.apps.v1.DeploymentSpec\""), std::string::npos) << v2.output.substr(0, 400);
}

TEST_F(KubectlTest, DeeplyNestedSchemasAreAccepted) {
    std::string schema = "{type: string}";
    // Each round wraps the schema in two more maps, the object and its properties, so 60 rounds
    // put 120 maps around the innermost string type. A parser or validator with a low depth limit
    // would refuse this.
    for (int level = 0; level < 60; ++level) schema = "{type: object, properties: {inner: " + schema + "}}";
    auto crd = write("deep.yaml", "apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\nmetadata:\n"
                                  "  name: depths.example.org\nspec:\n  group: example.org\n  scope: Namespaced\n"
                                  "  names: {plural: depths, singular: depth, kind: Depth}\n  versions:\n  - name: v1\n"
                                  "    served: true\n    storage: true\n    schema:\n      openAPIV3Schema: " + schema + "\n");
    auto created = kubectl({"create", "-f", crd});
    EXPECT_EQ(created.output, "customresourcedefinition.apiextensions.k8s.io/depths.example.org created\n");
}

TEST_F(KubectlTest, EventsListInChunksWithTheFieldsAClusterWrites) {
    // Chunks of 20 make kubectl follow the continue tokens through the demo's events.
    auto chunked = kubectl({"get", "events", "-A", "-o", "json", "--chunk-size=20"});
    ASSERT_EQ(chunked.code, 0) << chunked.output;
    auto whole = kubectl({"get", "events", "-A", "-o", "json", "--chunk-size=500"});
    ASSERT_EQ(whole.code, 0) << whole.output;
    // kubectl joins the chunks into one list, so equal output means that no event was lost,
    // repeated or reordered where one chunk ends and the next begins.
    EXPECT_EQ(chunked.output, whole.output);
    EXPECT_NE(whole.output.find("\"reason\": \"CertificateExpirationWarning\""), std::string::npos);
    EXPECT_NE(whole.output.find("\"reportingComponent\": \"k3s\""), std::string::npos);
    // The reason is filtered through a field selector, and the row names the object as kind/name.
    auto table = squeeze(kubectl({"get", "events", "-n", "default", "--field-selector", "reason=CACertificateExpirationWarning"}).output);
    EXPECT_NE(table.find("Warning CACertificateExpirationWarning node/control-plane"), std::string::npos) << table;
}

TEST_F(KubectlTest, BooleanParametersAreReadAsTheServerReadsThem) {
    // The official Python client sends "watch=True": a watch, not a list.
    auto watched = kubectl({"get", "--raw", "/api/v1/namespaces/default/pods?watch=True&timeoutSeconds=1"});
    EXPECT_EQ(watched.output.rfind("{\"type\":\"ADDED\",\"object\":{\"kind\":\"Pod\"", 0), 0u) << watched.output.substr(0, 200);
    // "FALSE" must be read as false. A server that only looked at whether the parameter is present
    // would start a watch, and the answer would not begin with a PodList.
    auto listed = kubectl({"get", "--raw", "/api/v1/namespaces/default/pods?watch=FALSE&limit=1"});
    EXPECT_EQ(listed.output.rfind("{\"kind\":\"PodList\"", 0), 0u) << listed.output.substr(0, 200);
}

TEST_F(KubectlTest, AnImpersonatedUserWithoutRulesMayOnlyAskAboutItself) {
    // No rule names this user, so the refusal shows that an unknown identity has no access by
    // default, even when an administrator is behind it.
    auto refused = kubectl({"--as", "jane", "get", "pods"});
    EXPECT_NE(refused.code, 0);
    EXPECT_EQ(refused.output,
              "Error from server (Forbidden): pods is forbidden: User \"jane\" cannot list resource \"pods\" in API group "
              "\"\" in the namespace \"default\"\n");
    auto rules = squeeze(kubectl({"auth", "can-i", "--list", "--as", "jane"}).output);
    // Checks the beginning of the listing row by row, so no other right may come before these. The
    // last row starts with a blank because a rule for URLs has no resource name in its first
    // column.
    EXPECT_EQ(rules.rfind("Resources Non-Resource URLs Resource Names Verbs\n"
                          "selfsubjectreviews.authentication.k8s.io [] [] [create]\n"
                          "selfsubjectaccessreviews.authorization.k8s.io [] [] [create]\n"
                          "selfsubjectrulesreviews.authorization.k8s.io [] [] [create]\n"
                          " [/api/*] [] [get]\n",
                          0),
              0u)
        << rules;
    EXPECT_NE(squeeze(kubectl({"auth", "can-i", "--list", "--as", "kubetest-viewer"}).output)
                  .find("\nconfigmaps [] [] [get list watch create update patch delete]\n"),
              std::string::npos);
    EXPECT_EQ(kubectl({"auth", "can-i", "delete", "pods", "--as", "jane"}).output, "no\n");
    // The same unknown user may do it once a privileged group is added, so rights must be taken
    // from the groups as well as from the name.
    EXPECT_EQ(kubectl({"auth", "can-i", "delete", "pods", "--as", "jane", "--as-group", "system:masters"}).output, "yes\n");
}

TEST_F(KubectlTest, MistypedFieldsAndBadKeysAreRefusedWithTheServersTexts) {
    // Stores the string "1"; the patch below tries to put the number 1 in its place.
    ASSERT_EQ(kubectl({"create", "configmap", "typed", "--from-literal=a=1"}).code, 0);
    // The unquoted 8080 is a number in YAML, while ConfigMap data takes strings, so decoding has
    // to fail.
    auto numbers = write("numbers.yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: numbers\ndata:\n  port: 8080\n");
    // Label keys and taint keys follow one rule and get one text. The double blanks after the
    // commas belong to the message, so the output below is compared without squeeze.
    const std::string nameRule =
        "name part must consist of alphanumeric characters, '-', '_' or '.', and must start and end with an alphanumeric "
        "character (e.g. 'MyName',  or 'my.name',  or '123-abc', regex used for validation is "
        "'([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9]')";
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"create", "-f", numbers},
         "Error from server (BadRequest): error when creating \"" + numbers +
             "\": ConfigMap in version \"v1\" cannot be handled as a ConfigMap: json: cannot unmarshal number into Go struct "
             "field ConfigMap.data of type string\n"},
        {{"patch", "configmap", "typed", "-p", R"({"data":{"a":1}})"},
         "The request is invalid: patch: Invalid value: \"map[data:map[a:1]]\": cannot convert int64 to string\n"},
        {{"patch", "configmap", "typed", "--type", "merge", "-p", R"({"metadata":{"labels":{"bad key!":"v"}}})"},
         "The ConfigMap \"typed\" is invalid: metadata.labels: Invalid value: \"bad key!\": " + nameRule + "\n"},
        {{"patch", "node", "worker-1", "-p", R"({"spec":{"taints":[{"key":"bad key","value":"v","effect":"NoSchedule"}]}})"},
         "The Node \"worker-1\" is invalid: spec.taints[0].key: Invalid value: \"bad key\": " + nameRule + "\n"},
    };
    // Compares whole outputs, so the prefix counts too: a body that cannot be decoded is a
    // BadRequest, a patch with the wrong type an invalid request, and a bad key an invalid object.
    for (const auto& c : cases) {
        auto result = kubectl(c.args);
        EXPECT_NE(result.code, 0) << c.args[1];
        EXPECT_EQ(result.output, c.output);
    }
    // The refused patches must not have touched the stored value.
    EXPECT_EQ(kubectl({"get", "configmap", "typed", "-o", "jsonpath={.data.a}"}).output, "1");
}

TEST_F(KubectlTest, TheKindsOfADefaultClusterAreServed) {
    auto resources = squeeze(kubectl({"api-resources"}).output);
    // Names, short names, group, scope and kind are checked as one row. Events must appear under
    // events.k8s.io, the second view of the core kind tested further down.
    for (const char* line : {"\ncomponentstatuses cs v1 false ComponentStatus\n", "\npodtemplates v1 true PodTemplate\n",
                             "\nreplicationcontrollers rc v1 true ReplicationController\n",
                             "\nevents ev events.k8s.io/v1 true Event\n",
                             "\nflowschemas flowcontrol.apiserver.k8s.io/v1 false FlowSchema\n",
                             "\nprioritylevelconfigurations flowcontrol.apiserver.k8s.io/v1 false PriorityLevelConfiguration\n",
                             "\nruntimeclasses node.k8s.io/v1 false RuntimeClass\n",
                             "\npriorityclasses pc scheduling.k8s.io/v1 false PriorityClass\n"})
        EXPECT_NE(resources.find(line), std::string::npos) << line << resources;
    auto classes = kubectl({"get", "priorityclasses", "-o", "jsonpath={range .items[*]}{.metadata.name}={.value} {end}"});
    // The classes come in name order, "cluster" before "node", and the template leaves a blank
    // after the last one.
    EXPECT_EQ(classes.output, "system-cluster-critical=2000000000 system-node-critical=2000001000 ");
    // One store, two views: the core Events are the events.k8s.io ones.
    auto core = kubectl({"get", "events", "-n", "default", "-o", "jsonpath={.items[0].metadata.name} {.items[0].involvedObject.kind}"});
    auto view = kubectl({"get", "events.v1.events.k8s.io", "-n", "default", "-o",
                         "jsonpath={.items[0].metadata.name} {.items[0].regarding.kind}"});
    EXPECT_EQ(view.code, 0) << view.output;
    // The two APIs name the same field differently, involvedObject and regarding. Equal output
    // means that both lists start with the same event and that its object was carried over under
    // the other name.
    EXPECT_EQ(view.output, core.output);
}

TEST_F(KubectlTest, PriorityClassesAndComponentStatusesPrintTheServersColumns) {
    auto classes = kubectl({"get", "priorityclasses"});
    EXPECT_EQ(classes.code, 0) << classes.output;
    auto text = squeeze(classes.output);
    EXPECT_EQ(text.rfind("NAME VALUE GLOBAL-DEFAULT AGE PREEMPTIONPOLICY\n", 0), 0u) << classes.output;
    // The age grows while the suite runs, so the pattern takes a number with a unit and anything
    // that may follow, for example 45s or 5m3s.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nsystem-cluster-critical 2000000000 false [0-9]+[smhdy]\\w* PreemptLowerPriority\n")))
        << classes.output;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nsystem-node-critical 2000001000 false [0-9]+[smhdy]\\w* PreemptLowerPriority\n")))
        << classes.output;
    // The kind is deprecated: the server says so with every answer, kubectl on its error output.
    auto components = kubectl({"get", "componentstatuses"});
    EXPECT_EQ(components.code, 0) << components.output;
    text = squeeze(components.output);
    // The warning goes to kubectl's error output and the table to its normal output. The captured
    // text holds both, with the warning first.
    EXPECT_EQ(text.rfind("Warning: v1 ComponentStatus is deprecated in v1.19+\nNAME STATUS MESSAGE ERROR\n", 0), 0u)
        << components.output;
    for (const char* row : {"\ncontroller-manager Healthy ok", "\netcd-0 Healthy ok", "\nscheduler Healthy ok"})
        EXPECT_NE(text.find(row), std::string::npos) << row << components.output;
    auto missing = kubectl({"get", "cs", "nothing-here"});
    EXPECT_NE(missing.code, 0);
    // The warning comes with a failed lookup as well, ahead of the error.
    EXPECT_EQ(missing.output, "Warning: v1 ComponentStatus is deprecated in v1.19+\n"
                              "Error from server (NotFound): componentstatuses \"nothing-here\" not found\n");
}

TEST_F(KubectlTest, ServiceAccountsGetTheirDefaultsAndSignedTokens) {
    ASSERT_EQ(kubectl({"create", "namespace", "accounts"}).code, 0);
    std::string listed;
    // The defaults are made after the namespace's create has returned, so this asks up to 50 times
    // with 100 ms between tries, about five seconds of waiting. It stops at the config map, and
    // the exact comparison below then requires the service account as well.
    for (int i = 0; i < 50 && listed.find("kube-root-ca.crt") == std::string::npos; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        listed = kubectl({"get", "serviceaccounts,configmaps", "-n", "accounts", "-o", "name"}).output;
    }
    EXPECT_EQ(listed, "serviceaccount/default\nconfigmap/kube-root-ca.crt\n");
    auto token = kubectl({"create", "token", "default", "-n", "accounts"});
    ASSERT_EQ(token.code, 0) << token.output;
    // A signed token is three base64url parts joined by dots. The first two begin with eyJ, the
    // encoding of a brace, a quote and a letter, so they are JSON objects. The match covers the
    // whole output, so there is no newline and the text can be passed on as --token.
    EXPECT_TRUE(std::regex_match(token.output, std::regex("eyJ[A-Za-z0-9_-]+\\.eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+")))
        << token.output;
    // The identity must come from the token, not from the kubeconfig's administrator. A service
    // account's user name and groups are built from its namespace, here "accounts".
    auto account = squeeze(kubectl({"--token", token.output, "auth", "whoami"}).output);
    EXPECT_TRUE(std::regex_match(account, std::regex("ATTRIBUTE VALUE\nUsername system:serviceaccount:accounts:default\nUID [-0-9a-f]+\n"
                                                     "Groups \\[system:serviceaccounts system:serviceaccounts:accounts "
                                                     "system:authenticated\\]\n")))
        << account;
    auto discovery = kubectl({"get", "--raw", "/.well-known/openid-configuration"});
    // The issuer is the cluster's internal name, while the key address must be one that this
    // machine can reach. The port after it differs from run to run and is left out.
    EXPECT_EQ(discovery.output.rfind("{\"issuer\":\"https://kubernetes.default.svc.cluster.local\",\"jwks_uri\":\"https://127.0.0.1:", 0), 0u)
        << discovery.output;
    EXPECT_EQ(kubectl({"get", "--raw", "/openid/v1/jwks"}).output.rfind("{\"keys\":[{\"use\":\"sig\",\"kty\":\"RSA\",", 0), 0u);
}

// One HTTP request to a local port, the whole answer back.
std::string httpGet(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A read that gets nothing for 30 seconds fails and ends the loop below, so a silent forward
    // cannot block the suite.
    timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string answer;
    // If connecting or writing fails, the answer stays empty and the caller's check of the status
    // line reports it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Asking for the connection to be closed is what ends the reading: the loop does not look
        // at a content length, it reads until the other side closes.
        const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char data[4096];
            for (ssize_t n; (n = ::read(fd, data, sizeof data)) > 0;) answer.append(data, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

TEST_F(KubectlTest, DemoPodsServeTheirDeclaredPortsAndAnswerTheFirstShellCommands) {
    const auto pod = podOf("monitoring", "app=grafana");
    auto forward = start({kubectlPath, "port-forward", "-n", "monitoring", "pod/" + pod, ":8080"}, kubeconfig);
    ASSERT_TRUE(forward.readUntil("Forwarding from 127.0.0.1:")) << forward.text();
    // The second wait ensures that the port number before the arrow is complete, since the first
    // can return while the line is still arriving.
    ASSERT_TRUE(forward.readUntil(" -> 8080")) << forward.text();
    std::smatch local;
    // Kept in a variable because the match refers to this string for as long as `local` is used.
    const std::string announced = forward.text();
    ASSERT_TRUE(std::regex_search(announced, local, std::regex("127\\.0\\.0\\.1:([0-9]+) -> 8080")));
    const auto page = httpGet(std::stoi(local[1]));
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u) << page;
    // The page carries the pod's name, which proves that the request reached this pod and not some
    // other server on the port.
    EXPECT_NE(page.find("<h1>" + pod + "</h1>"), std::string::npos) << page;
    forward.stop(SIGTERM);
    // A Service proxy reaches one of the pods behind it the same way.
    auto proxied = kubectl({"get", "--raw", "/api/v1/namespaces/default/services/hello:80/proxy/"});
    EXPECT_EQ(proxied.code, 0) << proxied.output;
    // Which of the Deployment's pods answers is left open, so the pattern accepts any pod name of
    // that form.
    EXPECT_TRUE(std::regex_search(proxied.output, std::regex("<h1>hello-[a-z0-9]+-[a-z0-9]+</h1>"))) << proxied.output;

    // The commands run in one shell, so the directory change must still hold for `pwd` and for the
    // relative path given to cat. The hostname file has to contain the pod's name.
    auto shell = kubectl({"exec", "-n", "monitoring", pod, "--", "sh", "-c", "cd /etc; pwd; cat hostname; ls /; id"});
    EXPECT_EQ(shell.code, 0) << shell.output;
    EXPECT_EQ(shell.output, "/etc\n" + pod + "\nbin\ndev\netc\nhome\nproc\nroot\nsys\ntmp\nusr\nvar\n"
                            "uid=0(root) gid=0(root) groups=0(root),10(wheel)\n");
    auto uname = kubectl({"exec", "-n", "monitoring", pod, "--", "uname", "-a"});
    EXPECT_EQ(uname.output.rfind("Linux " + pod + " ", 0), 0u) << uname.output;
    // The argument is split at the "=", so the key is "bad key!" and the value "v". The blank and
    // the exclamation mark break the rule for annotation keys.
    auto annotated = kubectl({"annotate", "-n", "monitoring", "pod", pod, "bad key!=v"});
    EXPECT_NE(annotated.code, 0);
    EXPECT_NE(annotated.output.find("The Pod \"" + pod + "\" is invalid: metadata.annotations: Invalid value: \"bad key!\": name part "
                                    "must consist of alphanumeric characters"),
              std::string::npos)
        << annotated.output;
}

TEST_F(KubectlTest, HelmLedgersAreFoundByLabelAndByType) {
    const auto labelled = kubectl({"get", "secrets", "-A", "-l", "owner=helm"});
    ASSERT_EQ(labelled.code, 0) << labelled.output;
    const auto text = squeeze(labelled.output);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21) << text; // the header and 20 revisions
    // The release name and revision are part of the Secret's name. The trailing "1" is its number
    // of data entries; the age after it is left out.
    EXPECT_NE(text.find("shop sh.helm.release.v1.web.v12 helm.sh/release.v1 1 "), std::string::npos) << text;
    EXPECT_NE(text.find("monitoring sh.helm.release.v1.node-exporter.v2 helm.sh/release.v1 1 "), std::string::npos);
    // Finds the same kind of Secret by its type instead of a label. The output lists each revision
    // with its status, so superseded, uninstalled and pending revisions must be kept beside the
    // deployed one.
    const auto typed = kubectl({"get", "secrets", "-n", "monitoring", "--field-selector", "type=helm.sh/release.v1",
                                "-o", "jsonpath={range .items[*]}{.metadata.labels.name} {.metadata.labels.version} "
                                      "{.metadata.labels.status}{\"\\n\"}{end}"});
    EXPECT_EQ(typed.output,
              "grafana 1 superseded\ngrafana 2 deployed\ngrafana 3 pending-upgrade\n"
              "node-exporter 1 superseded\nnode-exporter 2 uninstalled\n");
    // Another type in another namespace has to give the TLS Secrets alone, although release
    // records are stored in the same namespace.
    const auto other = kubectl({"get", "secrets", "-n", "shop", "--field-selector", "type=kubernetes.io/tls", "-o", "name"});
    EXPECT_EQ(other.output, "secret/storefront-tls\nsecret/web-tls\n");
}

}  // namespace
