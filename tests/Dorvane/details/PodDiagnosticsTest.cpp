#include "Dorvane/details/PodDiagnostics.h"
#include "tests/Platform/kube/models/ModelsFromText.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace dorvane::details {
namespace {

using components::StatusSeverity;

using kube::testing::podFrom;

std::vector<kube::Event> eventsFrom(const char* json)
{
    return kube::EventList::fromJSON(boost::json::parse(json)).items;
}

std::vector<std::string> titles(const std::vector<PodDiagnostics::Issue>& issues)
{
    std::vector<std::string> out;
    for (const auto& issue : issues)
        out.push_back(issue.title);
    return out;
}

TEST(PodDiagnosticsTest, APodWithoutStatusOrWarningsHasNoIssues)
{
    EXPECT_TRUE(PodDiagnostics::issues(podFrom("{}"), {}).empty());
    const auto normal = eventsFrom(R"({"items":[{"involvedObject":{},"type":"Normal","reason":"Pulled"}]})");
    EXPECT_TRUE(PodDiagnostics::issues(podFrom("{}"), normal).empty());
}

TEST(PodDiagnosticsTest, ContainersAreOrderedWorstFirstWithOneIssueEach)
{
    const auto pod = podFrom(R"({"status":{
        "initContainerStatuses":[{"name":"migrate","ready":false,
            "state":{"terminated":{"exitCode":1,"reason":"Error","message":"relation exists"}}},
            {"name":"seed","ready":false,"state":{"terminated":{"exitCode":0,"reason":"Completed"}}}],
        "containerStatuses":[
            {"name":"a","ready":false,"state":{"running":{}}},
            {"name":"ok","ready":true,"state":{"running":{}}},
            {"name":"wait","ready":false,"state":{"waiting":{}}},
            {"name":"b","ready":false,"state":{"waiting":{"reason":"CrashLoopBackOff",
                "message":"back-off 5m0s restarting failed container"}}},
            {"name":"oom","ready":false,"state":{"waiting":{"reason":"OOMKilled"}}},
            {"name":"nostate","ready":false}]}})");
    const auto issues = PodDiagnostics::issues(pod, {});
    EXPECT_EQ(titles(issues), (std::vector<std::string>{"Init container migrate: Error (1)", "Container b: CrashLoopBackOff",
                                                        "Container oom: OOMKilled", "Container a: Not ready",
                                                        "Container wait: Waiting"}));
    ASSERT_EQ(issues.size(), 5u);
    EXPECT_EQ(issues[0].id, "Init container:migrate");
    EXPECT_EQ(issues[0].message, "relation exists");
    EXPECT_EQ(issues[0].severity, StatusSeverity::error);
    EXPECT_EQ(issues[1].message, "back-off 5m0s restarting failed container");
    EXPECT_EQ(issues[1].severity, StatusSeverity::error);
    EXPECT_EQ(issues[2].severity, StatusSeverity::warning);
    EXPECT_EQ(issues[3].severity, StatusSeverity::warning);
    EXPECT_EQ(issues[4].severity, StatusSeverity::unknown);
    // One per category in the summary.
    EXPECT_EQ(titles(PodDiagnostics::summary(issues)),
              (std::vector<std::string>{"Init container migrate: Error (1)", "Container b: CrashLoopBackOff"}));
}

TEST(PodDiagnosticsTest, ATerminatedContainerWithoutReasonExited)
{
    const auto pod = podFrom(R"({"status":{"containerStatuses":[
        {"name":"job","ready":false,"state":{"terminated":{"exitCode":137}}}]}})");
    EXPECT_EQ(titles(PodDiagnostics::issues(pod, {})), (std::vector<std::string>{"Container job: Exited (137)"}));
}

TEST(PodDiagnosticsTest, OnlyProblemConditionsAndATrueDisruptionTargetCount)
{
    const auto pod = podFrom(R"({"status":{"conditions":[
        {"type":"PodReadyToStartContainers","status":"False"},
        {"type":"DisruptionTarget","status":"False"},
        {"type":"Ready","status":"False","reason":"ContainersNotReady","message":"containers with unready status: [web]"},
        {"type":"PodScheduled","status":"True"},
        {"type":"DisruptionTarget","status":"True","reason":"EvictionByEvictionAPI"},
        {"type":"Initialized","status":"False"}]}})");
    const auto issues = PodDiagnostics::issues(pod, {});
    EXPECT_EQ(titles(issues), (std::vector<std::string>{"Ready: ContainersNotReady",
                                                        "DisruptionTarget: EvictionByEvictionAPI", "Initialized: False"}));
    EXPECT_EQ(issues[0].id, "condition:Ready");
    EXPECT_EQ(issues[0].message, "containers with unready status: [web]");
    EXPECT_EQ(PodDiagnostics::summary(issues).size(), 1u);
}

TEST(PodDiagnosticsTest, TheLatestWarningEventWinsAndTheFirstOfEqualTimesStays)
{
    const auto events = eventsFrom(R"({"items":[
        {"involvedObject":{},"type":"Warning","reason":"Early","lastTimestamp":"2024-05-01T10:00:00Z"},
        {"involvedObject":{},"type":"Warning","reason":"BackOff","message":"first","lastTimestamp":"2024-05-01T10:05:00Z"},
        {"involvedObject":{},"type":"Warning","reason":"Second","lastTimestamp":"2024-05-01T10:05:00Z"},
        {"involvedObject":{},"type":"Normal","reason":"Later","lastTimestamp":"2024-05-01T11:00:00Z"},
        {"involvedObject":{},"type":"Warning","reason":"Untimed"}]})");
    const auto issues = PodDiagnostics::issues(podFrom("{}"), events);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0], (PodDiagnostics::Issue{"event", "Warning event: BackOff", "first", StatusSeverity::warning}));
    // An eventTime counts when lastTimestamp is absent; a Warning without reason says so.
    const auto micro = eventsFrom(R"({"items":[
        {"involvedObject":{},"type":"Warning","reason":"Old","lastTimestamp":"2024-05-01T10:00:00Z"},
        {"involvedObject":{},"type":"Warning","eventTime":"2024-05-01T10:00:01.000000Z"}]})");
    EXPECT_EQ(titles(PodDiagnostics::issues(podFrom("{}"), micro)), (std::vector<std::string>{"Warning event: Warning"}));
}

} // namespace
} // namespace dorvane::details
