#include "Dorvane/details/ConditionResource.h"

#include "Dorvane/client/JSONValue.h"

#include <gtest/gtest.h>

namespace dorvane::details {
namespace {

struct VerdictCase {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::string type;
    std::string status;
    std::optional<bool> problem;
};

class ConditionVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ConditionVerdictTest, JudgesOnlyTheCoreNodeAndPodTable)
{
    const auto& c = GetParam();
    EXPECT_EQ((ConditionResource{c.apiVersion, c.kind}.isProblem(c.type, c.status)), c.problem)
        << c.kind.value_or("-") << " " << c.type << "=" << c.status;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConditionVerdictTest,
    ::testing::Values(VerdictCase{"v1", "Pod", "Ready", "True", false}, VerdictCase{"v1", "Pod", "Ready", "False", true},
                      VerdictCase{"v1", "Pod", "Ready", "Unknown", std::nullopt},
                      VerdictCase{"v1", "Pod", "Ready", "true", std::nullopt},
                      VerdictCase{"v1", "Pod", "PodScheduled", "False", true},
                      VerdictCase{"v1", "Pod", "DisruptionTarget", "True", std::nullopt},
                      VerdictCase{"v1", "Node", "MemoryPressure", "True", true},
                      VerdictCase{"v1", "Node", "MemoryPressure", "False", false},
                      VerdictCase{"v1", "Node", "Ready", "False", true},
                      VerdictCase{"v1", "Node", "NetworkUnavailable", "False", false},
                      VerdictCase{"v1", "Pod", "DiskPressure", "True", std::nullopt},
                      VerdictCase{"v1", "Node", "PodScheduled", "True", std::nullopt},
                      VerdictCase{"apps/v1", "Deployment", "Available", "True", std::nullopt},
                      VerdictCase{"apps/v1", "Node", "Ready", "True", std::nullopt},
                      VerdictCase{std::nullopt, "Node", "Ready", "True", std::nullopt},
                      VerdictCase{"v1", std::nullopt, "Ready", "True", std::nullopt}));

TEST(ConditionResourceTest, IsReadFromTheObjectsOwnStrings)
{
    EXPECT_EQ(ConditionResource::of(client::JSONValue::parse(R"({"apiVersion":"v1","kind":"Node"})")),
              (ConditionResource{"v1", "Node"}));
    EXPECT_EQ(ConditionResource::of(client::JSONValue::parse(R"({"apiVersion":1,"kind":null})")), ConditionResource{});
    EXPECT_EQ(ConditionResource::of(client::JSONValue::parse(R"(["v1"])")), ConditionResource{});
}

} // namespace
} // namespace dorvane::details
