/*
 * Checks the status text and severity derived from a pod, and the table row built around them. Two
 * helpers write the pod JSON from short codes, pod() decodes it, and table-driven tests compare
 * the result with the expected text and grade. The status follows an order of precedence:
 * deletion, then the pod's own reason, then unfinished init containers, then a container's reason,
 * then the phase. The PodRow tests cover the texts and the numeric sort keys that go with them,
 * including the defaults for missing data.
 */
#include "Dorvane/components/PodDisplayStatus.h"
#include "Dorvane/components/PodRow.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using namespace dorvane::components;
using dorvane::kube::Pod;

namespace {

Pod pod(std::string_view json)
{
    return Pod::fromJSON(boost::json::parse(json));
}

// Container statuses from short codes: "ready", "running", "done" (exit 0), "exit:<code>[:<reason>]",
// "wait[:<reason>]", "none" (no state).
std::string statuses(std::initializer_list<std::string_view> codes)
{
    std::string out = "[";
    int index = 0;
    for (std::string_view code : codes) {
        if (index > 0)
            out += ",";
        out += R"({"name":"c)" + std::to_string(index++) + R"(","ready":)" + (code == "ready" ? "true" : "false");
        if (code == "ready" || code == "running")
            out += R"(,"state":{"running":{}})";
        else if (code == "done")
            out += R"(,"state":{"terminated":{"exitCode":0,"reason":"Completed"}})";
        else if (code.starts_with("exit:")) {
            // For "exit:137:OOMKilled" the rest is "137:OOMKilled", which splits into exit code
            // 137 and the reason OOMKilled. Without a second colon, substr(0, npos) takes the
            // whole rest as the exit code and no reason is written.
            std::string_view rest = code.substr(5);
            const auto colon = rest.find(':');
            out += R"(,"state":{"terminated":{"exitCode":)" + std::string(rest.substr(0, colon));
            if (colon != std::string_view::npos)
                out += R"(,"reason":")" + std::string(rest.substr(colon + 1)) + "\"";
            out += "}}";
        } else if (code.starts_with("wait")) {
            out += R"(,"state":{"waiting":{)";
            // "wait" alone has four characters, and substr(5) on it would throw, so the length is
            // checked before the reason is cut out.
            if (code.size() > 5)
                out += R"("reason":")" + std::string(code.substr(5)) + "\"";
            out += "}}";
        }
        out += "}";
    }
    return out + "]";
}

// The number of containers in the spec is set apart from the statuses, so a test can describe a
// pod with no statuses yet or with no containers at all. extraMetadata and extraStatus are pasted
// behind an existing member and must therefore start with a comma.
std::string podJSON(std::string_view phase, std::string containers, std::string init = "[]",
                     std::size_t specContainers = 1, std::string extraMetadata = "", std::string extraStatus = "")
{
    std::string specList = "[";
    for (std::size_t i = 0; i < specContainers; ++i)
        specList += std::string(i ? "," : "") + R"({"name":"c)" + std::to_string(i) + "\"}";
    specList += "]";
    std::string status = R"({"containerStatuses":)" + containers + R"(,"initContainerStatuses":)" + init;
    // An empty phase leaves the key out instead of writing an empty string, which is what the "no
    // phase" case relies on.
    if (!phase.empty())
        status += R"(,"phase":")" + std::string(phase) + "\"";
    status += extraStatus + "}";
    return R"({"metadata":{"name":"web-0")" + extraMetadata + R"(},"spec":{"containers":)" + specList +
           R"(},"status":)" + status + "}";
}

} // namespace

TEST(PodDisplayStatus, ReadsThePodLikeKubectl)
{
    struct Case {
        const char* name;
        std::string json;
        PodDisplayStatus expected;
    };
    // Init progress reads as finished over total: one done out of three gives Init:1/3, and the
    // main container's own PodInitializing is not shown. The same reason can be graded differently
    // by phase: OOMKilled is an error in a Failed pod but a warning in a Running one. Running with
    // one of two containers ready keeps its text and drops to a warning, while a pod with no
    // containers counts as fully ready.
    const std::vector<Case> cases{
        {"deleting wins over everything", podJSON("Running", statuses({"ready"}), "[]", 1,
                                                  R"(,"deletionTimestamp":"2026-01-01T00:00:00Z")"),
         {"Terminating", StatusSeverity::terminating}},
        {"eviction wins over the container reason", podJSON("Failed", statuses({"exit:137:OOMKilled"}), "[]", 1, "",
                                                            R"(,"reason":"Evicted")"),
         {"Evicted", StatusSeverity::error}},
        {"init containers still running",
         podJSON("Pending", statuses({"wait:PodInitializing"}), statuses({"done", "running", "wait:PodInitializing"})),
         {"Init:1/3", StatusSeverity::progressing}},
        {"an init container backing off", podJSON("Pending", "[]", statuses({"done", "wait:CrashLoopBackOff"})),
         {"Init:CrashLoopBackOff", StatusSeverity::error}},
        {"an init container failed without reason", podJSON("Pending", "[]", statuses({"exit:1"})),
         {"Init:Error", StatusSeverity::error}},
        {"an init container waiting without reason is not counted", podJSON("Pending", "[]", statuses({"wait", "done"})),
         {"Init:1/2", StatusSeverity::progressing}},
        {"an init container waiting on a plain reason", podJSON("Pending", "[]", statuses({"wait:Blocked"})),
         {"Init:Blocked", StatusSeverity::warning}},
        {"all init containers done leaves it to the phase",
         podJSON("Running", statuses({"ready"}), statuses({"done", "done"})), {"Running", StatusSeverity::ok}},
        {"crash looping", podJSON("Running", statuses({"wait:CrashLoopBackOff"})),
         {"CrashLoopBackOff", StatusSeverity::error}},
        {"all ready", podJSON("Running", statuses({"ready", "ready"}), "[]", 2), {"Running", StatusSeverity::ok}},
        {"one of two ready", podJSON("Running", statuses({"ready", "running"}), "[]", 2),
         {"Running", StatusSeverity::warning}},
        {"no containers at all", podJSON("Running", "[]", "[]", 0), {"Running", StatusSeverity::ok}},
        {"failed by the phase", podJSON("Failed", statuses({"exit:137:OOMKilled"})),
         {"OOMKilled", StatusSeverity::error}},
        {"running through an OOM kill", podJSON("Running", statuses({"exit:137:OOMKilled"})),
         {"OOMKilled", StatusSeverity::warning}},
        {"failed without reason", podJSON("Failed", statuses({"done"})), {"Failed", StatusSeverity::error}},
        {"failed with a non-zero exit without reason", podJSON("Failed", statuses({"exit:2"})),
         {"Error", StatusSeverity::error}},
        {"pending", podJSON("Pending", "[]"), {"Pending", StatusSeverity::progressing}},
        {"creating", podJSON("Pending", statuses({"wait:ContainerCreating"})),
         {"ContainerCreating", StatusSeverity::progressing}},
        {"image pull", podJSON("Pending", statuses({"wait:ErrImagePull"})), {"ErrImagePull", StatusSeverity::error}},
        {"succeeded", podJSON("Succeeded", statuses({"done"})), {"Completed", StatusSeverity::inactive}},
        {"an unknown phase is shown as it is", podJSON("Mystery", "[]"), {"Mystery", StatusSeverity::unknown}},
        {"no phase", podJSON("", "[]"), {"Unknown", StatusSeverity::unknown}},
        {"no status", R"({"metadata":{"name":"a"},"spec":{"containers":[{"name":"c"}]}})",
         {"Unknown", StatusSeverity::unknown}},
    };
    // Text and severity are compared one by one, so a failure tells which of them is off, and the
    // case name tells where.
    for (const auto& [name, json, expected] : cases) {
        const PodDisplayStatus status = PodDisplayStatus::of(pod(json));
        EXPECT_EQ(status.text, expected.text) << name;
        EXPECT_EQ(status.severity, expected.severity) << name;
    }
}

TEST(PodDisplayStatus, GradesContainerReasons)
{
    struct Case {
        const char* reason;
        StatusSeverity severity;
    };
    // Reasons that match no rule end up as warnings, among them the empty string and Completed.
    // OOMKilled is also just a warning here; the error shown for a Failed pod in the table above
    // comes from the phase.
    for (auto [reason, severity] : std::initializer_list<Case>{
             {"CrashLoopBackOff", StatusSeverity::error},
             {"ImagePullBackOff", StatusSeverity::error},
             {"ErrImagePull", StatusSeverity::error},
             {"CreateContainerConfigError", StatusSeverity::error},
             {"InvalidImageName", StatusSeverity::error},
             {"RunContainerErr", StatusSeverity::warning}, // "Err" counts only as a prefix
             {"ContainerCreating", StatusSeverity::progressing},
             {"PodInitializing", StatusSeverity::progressing},
             {"Pending", StatusSeverity::progressing},
             {"OOMKilled", StatusSeverity::warning},
             {"Completed", StatusSeverity::warning},
             {"backoff", StatusSeverity::warning}, // case-sensitive
             {"", StatusSeverity::warning},
         })
        EXPECT_EQ(PodDisplayStatus::reasonSeverity(reason), severity) << reason;
}

TEST(PodDisplayStatus, ContainerReasonSkipsHealthyContainers)
{
    // Running, exited cleanly and stateless containers are passed over; the first reason found wins.
    EXPECT_EQ(PodDisplayStatus::containerReason(pod(podJSON("Running", statuses({"running", "done", "none",
                                                                                  "wait:ImagePullBackOff",
                                                                                  "exit:1:Error"})))),
              "ImagePullBackOff");
    // Waiting without a reason gives nothing to show, so the result is empty and the caller is
    // left to fall back on the phase.
    EXPECT_EQ(PodDisplayStatus::containerReason(pod(podJSON("Running", statuses({"wait", "done"})))), std::nullopt);
}

TEST(PodRow, FillsTextsAndSortKeys)
{
    // The init container's 40 restarts are there to show that they stay out of the total, and
    // container c has no restartCount, which counts as zero.
    const Pod web = pod(R"({"metadata":{"name":"web-0","creationTimestamp":"2001-01-01T00:01:40Z"},
        "spec":{"containers":[{"name":"a"},{"name":"b"},{"name":"c"}],"nodeName":"kind-worker"},
        "status":{"phase":"Running","containerStatuses":[{"name":"a","ready":true,"restartCount":2},
        {"name":"b","ready":true,"restartCount":3},{"name":"c","ready":false}],
        "initContainerStatuses":[{"name":"i","restartCount":40,"state":{"terminated":{"exitCode":0}}}]}})");
    const PodRow row = PodRow::make(web, dorvane::MetricsSample{250000000, 128.0 * 1048576});
    EXPECT_EQ(row.id, "web-0");
    EXPECT_EQ(row.name, "web-0");
    EXPECT_EQ(row.readyText, "2/3");
    // The share of ready containers plus a thousandth per container: 2/3 + 3 * 0.001.
    EXPECT_DOUBLE_EQ(row.readyFraction, 2.0 / 3.0 + 0.003);
    // Two of three containers are ready, so the text stays Running but the grade is a warning.
    EXPECT_EQ(row.status, (PodDisplayStatus{"Running", StatusSeverity::warning}));
    EXPECT_EQ(row.statusText, "Running");
    // 2 + 3 from the main containers.
    EXPECT_EQ(row.restarts, 5);
    // The key counts seconds from 2001-01-01T00:00:00Z, so one minute and 40 seconds later is 100.
    EXPECT_DOUBLE_EQ(row.createdSortKey, 100);
    EXPECT_EQ(row.node, "kind-worker");
    EXPECT_EQ(row.cpuText, "250m");
    EXPECT_EQ(row.memoryText, "128Mi");
    // The sort key is in cores, so 250 million nanocores become 0.25, while memory sorts by its
    // plain number of bytes.
    EXPECT_DOUBLE_EQ(row.cpuSortKey, 0.25);
    EXPECT_DOUBLE_EQ(row.memorySortKey, 128.0 * 1048576);
}

TEST(PodRow, ReadyFractionOrdersByShareThenByContainerCount)
{
    struct Case {
        std::initializer_list<std::string_view> containers;
        std::size_t spec;
        const char* text;
        double fraction;
    };
    // The added thousandths break ties between equal shares: 2/2 at 1.002 sorts above 1/1 at
    // 1.001, and 0/1 at 0.001 above 0/0 at 0. They are small enough here to keep 1/2 at 0.502,
    // well below a fully ready pod. With no containers the share is taken as 0, not as a division
    // by zero.
    for (const auto& [containers, spec, text, fraction] : std::initializer_list<Case>{
             {{"ready"}, 1, "1/1", 1.001},
             {{"ready", "ready"}, 2, "2/2", 1.002},
             {{"ready", "running"}, 2, "1/2", 0.502},
             {{"running"}, 1, "0/1", 0.001},
             {{}, 0, "0/0", 0},
         }) {
        const PodRow row = PodRow::make(pod(podJSON("Running", statuses(containers), "[]", spec)), std::nullopt);
        EXPECT_EQ(row.readyText, text);
        EXPECT_DOUBLE_EQ(row.readyFraction, fraction) << text;
    }
}

TEST(PodRow, FillsDefaultsForAPodWithoutStatusNameOrMetrics)
{
    const PodRow bare = PodRow::make(pod(R"({"spec":{"containers":[{"name":"a"},{"name":"b"}]}})"), std::nullopt);
    EXPECT_EQ(bare.id, "?");
    EXPECT_EQ(bare.name, "?");
    // Without statuses the total comes from the spec, which lists two containers.
    EXPECT_EQ(bare.readyText, "0/2");
    EXPECT_EQ(bare.restarts, 0);
    EXPECT_EQ(bare.status, (PodDisplayStatus{"Unknown", StatusSeverity::unknown}));
    EXPECT_EQ(bare.created, std::nullopt);
    EXPECT_EQ(bare.createdSortKey, 0);
    EXPECT_EQ(bare.node, "");
    EXPECT_EQ(bare.cpuText, "");
    EXPECT_EQ(bare.memoryText, "");
    // A missing sample gets -1 and not 0, so such a pod sorts apart from one that was measured as
    // idle.
    EXPECT_EQ(bare.cpuSortKey, -1);
    EXPECT_EQ(bare.memorySortKey, -1);

    const PodRow statusOnly = PodRow::make(pod(R"({"status":{"containerStatuses":[{"name":"a","ready":true}]}})"),
                                           std::nullopt);
    // With no spec to count from, the total falls back to the number of container statuses.
    EXPECT_EQ(statusOnly.readyText, "1/1");
}

TEST(PodRow, RoundsTinySamplesAsTheTablesShowThem)
{
    const Pod web = pod(podJSON("Running", statuses({"ready"})));
    // CPU rounds up and memory rounds down: 100000 nanocores are 0.1m and show as 1m, while
    // 1048575 bytes are one short of 1Mi and show as 0Mi. A pod using a trace of CPU is thus not
    // shown as using none.
    const PodRow row = PodRow::make(web, dorvane::MetricsSample{100000, 1048575});
    EXPECT_EQ(row.cpuText, "1m");
    EXPECT_EQ(row.memoryText, "0Mi");
}
