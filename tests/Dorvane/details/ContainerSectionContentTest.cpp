#include "Dorvane/details/ContainerSectionContent.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace dorvane::details {
namespace {

using components::StatusSeverity;
using components::SystemColor;
using namespace std::chrono_literals;

const kube::Timestamp now = kube::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1).time_since_epoch()) + 12h;

kube::ContainerStatus statusFrom(const char* json) { return kube::ContainerStatus::fromJSON(boost::json::parse(json)); }

struct StateCase {
    const char* name;
    std::optional<const char*> status; // none: no status entry
    const char* symbol;
    SystemColor color;
    const char* text;
    std::optional<const char*> message;
};

class ContainerStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(ContainerStateTest, DecidesByRunningThenWaitingThenTerminated)
{
    const auto& c = GetParam();
    kube::Container container;
    container.name = "app";
    std::optional<kube::ContainerStatus> status;
    if (c.status)
        status = statusFrom(*c.status);
    const auto content = ContainerSectionContent::of(container, status ? &*status : nullptr, now);
    EXPECT_EQ(content.stateSymbol, c.symbol);
    EXPECT_EQ(content.stateColor, c.color) << components::systemColorName(content.stateColor);
    EXPECT_EQ(content.stateText, c.text);
    EXPECT_EQ(content.stateMessage, c.message ? std::optional<std::string>(*c.message) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContainerStateTest,
    ::testing::Values(
        StateCase{"noStatus", std::nullopt, "questionmark.circle", SystemColor::gray, "no status", std::nullopt},
        StateCase{"noState", R"({"name":"app","ready":false,"restartCount":0})", "questionmark.circle", SystemColor::gray,
                  "no status", std::nullopt},
        StateCase{"emptyState", R"({"name":"app","state":{}})", "questionmark.circle", SystemColor::gray, "unknown",
                  std::nullopt},
        StateCase{"runningReady", R"({"name":"app","ready":true,"state":{"running":{"startedAt":"2024-05-01T09:00:00Z"}}})",
                  "checkmark.circle.fill", SystemColor::green, "running since 3h ago", std::nullopt},
        StateCase{"runningNotReady", R"({"name":"app","ready":false,"state":{"running":{}}})",
                  "exclamationmark.triangle.fill", SystemColor::orange, "running", std::nullopt},
        StateCase{"crashLoop",
                  R"({"name":"app","state":{"waiting":{"reason":"CrashLoopBackOff","message":"back-off 5m0s restarting failed container"}}})",
                  "hourglass.circle.fill", SystemColor::red, "waiting (CrashLoopBackOff)",
                  "back-off 5m0s restarting failed container"},
        StateCase{"creating", R"({"name":"app","state":{"waiting":{"reason":"ContainerCreating"}}})",
                  "hourglass.circle.fill", SystemColor::blue, "waiting (ContainerCreating)", std::nullopt},
        StateCase{"waitingNoReason", R"({"name":"app","state":{"waiting":{}}})", "hourglass.circle.fill",
                  SystemColor::gray, "waiting (unknown)", std::nullopt},
        StateCase{"completed", R"({"name":"app","state":{"terminated":{"exitCode":0,"reason":"Completed"}}})",
                  "checkmark.circle", SystemColor::gray, "terminated (Completed)", std::nullopt},
        StateCase{"killed", R"({"name":"app","state":{"terminated":{"exitCode":137}}})", "xmark.octagon.fill",
                  SystemColor::red, "terminated (exit 137)", std::nullopt},
        StateCase{"runningWithTerminatedMessage",
                  R"({"name":"app","ready":true,"state":{"running":{},"terminated":{"exitCode":1,"message":"old"}}})",
                  "checkmark.circle.fill", SystemColor::green, "running", "old"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContainerSectionContentTest, ListsTheSpecsRowsAndMasksWhatMustNotShow)
{
    const auto container = kube::Container::fromJSON(boost::json::parse(R"({"name":"app","command":[],
        "ports":[{"containerPort":53,"name":"dns","protocol":"UDP"},{"containerPort":8080}],
        "resources":{"requests":{"memory":"128Mi","cpu":"250m"},"limits":{}},
        "env":[{"name":"DB_PASSWORD","value":"hunter2"},{"name":"API","valueFrom":{"secretKeyRef":{"name":"creds","key":"token"}}},
               {"name":"MODE","value":"fast"}],
        "volumeMounts":[{"name":"config","mountPath":"/etc/app","readOnly":true},{"name":"data","mountPath":"/data","readOnly":false}]})"));
    const auto status = statusFrom(R"({"name":"app","restartCount":3,"state":{"waiting":{"reason":"CrashLoopBackOff"}}})");
    const auto content = ContainerSectionContent::of(container, &status, now);
    using Row = ContainerSectionContent::Row;
    EXPECT_EQ(content.rows, (std::vector<Row>{{"Image", "?"}, {"Ports", "53/UDP (dns), 8080/TCP"},
                                              {"Requests", "cpu=250m, memory=128Mi"}}));
    EXPECT_EQ(content.restartBadge, "\u21bb 3");
    EXPECT_EQ(content.environmentTitle, "3 environment variables");
    ASSERT_EQ(content.environment.size(), 3u);
    EXPECT_NE(content.environment[0].value, "hunter2");
    EXPECT_EQ(content.environment[1].value.find("creds"), std::string::npos) << "a Secret's name or value never shows";
    EXPECT_EQ(content.environment[2].value, "fast");
    EXPECT_EQ(content.mounts, (std::vector<Row>{{"config", "/etc/app (ro)"}, {"data", "/data"}}));
    EXPECT_EQ(content.mountsTitle, "2 mounts");

    const auto none = statusFrom(R"({"name":"app","restartCount":0,"ready":true,"state":{"running":{}}})");
    EXPECT_FALSE(ContainerSectionContent::of(container, &none, now).restartBadge.has_value());
}

} // namespace
} // namespace dorvane::details
