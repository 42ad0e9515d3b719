#include "Dorvane/details/PodConditionOrder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dorvane::details {
namespace {

using namespace std::chrono_literals;

const kube::Timestamp conditionNoon = kube::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1).time_since_epoch()) + 12h;

kube::PodCondition condition(std::string type, std::string status, std::optional<kube::Timestamp> time)
{
    kube::PodCondition c;
    c.type = std::move(type);
    c.status = std::move(status);
    c.lastTransitionTime = time;
    return c;
}

std::vector<std::string> order(std::vector<kube::PodCondition> conditions)
{
    std::vector<std::string> result;
    for (const auto& c : sortedPodConditions(std::move(conditions)))
        result.push_back(c.type + "=" + c.status);
    return result;
}

TEST(PodConditionOrderTest, ProblemsComeFirstThenTheNewestTransition)
{
    EXPECT_EQ(order({condition("PodScheduled", "True", conditionNoon - 4h), condition("Initialized", "True", conditionNoon - 3h),
                     condition("ContainersReady", "False", conditionNoon - 2h), condition("Ready", "False", conditionNoon - 1h)}),
              (std::vector<std::string>{"Ready=False", "ContainersReady=False", "Initialized=True",
                                        "PodScheduled=True"}));
}

TEST(PodConditionOrderTest, DisruptionTargetTrueIsAProblemAndUnjudgedOnesAreNot)
{
    EXPECT_EQ(order({condition("Ready", "True", conditionNoon - 1h), condition("DisruptionTarget", "True", conditionNoon - 5h),
                     condition("example.com/gate", "False", conditionNoon), condition("Initialized", "Unknown", conditionNoon - 30min),
                     condition("DisruptionTarget", "False", conditionNoon - 10min)}),
              (std::vector<std::string>{"DisruptionTarget=True", "example.com/gate=False", "DisruptionTarget=False",
                                        "Initialized=Unknown", "Ready=True"}));
}

TEST(PodConditionOrderTest, EqualKeysKeepTheirOrderAndUndatedOnesGoLastInTheirGroup)
{
    EXPECT_EQ(order({condition("Initialized", "True", std::nullopt), condition("A", "True", conditionNoon),
                     condition("B", "True", conditionNoon), condition("Ready", "True", conditionNoon - 1h)}),
              (std::vector<std::string>{"A=True", "B=True", "Ready=True", "Initialized=True"}));
    EXPECT_TRUE(order({}).empty());
}

} // namespace
} // namespace dorvane::details
