#include "Dorvane/components/ConditionTexts.h"

#include <gtest/gtest.h>

using namespace dorvane::components;

TEST(ConditionAccessibilityLabel, JoinsThePartsThatArePresent)
{
    struct Case {
        std::optional<std::string> reason;
        std::optional<std::string> message;
        const char* label;
    };
    for (const auto& [reason, message, label] : std::initializer_list<Case>{
             {std::nullopt, std::nullopt, "Ready is False"},
             {"ContainersNotReady", std::nullopt, "Ready is False, ContainersNotReady"},
             {"ContainersNotReady", "containers with unready status: [web]",
              "Ready is False, ContainersNotReady, containers with unready status: [web]"},
             {std::nullopt, "", "Ready is False"},
             {"", "", "Ready is False, "},
             {std::nullopt, "probe failed", "Ready is False, probe failed"},
         })
        EXPECT_EQ(conditionAccessibilityLabel("Ready", "False", reason, message), label);
}

TEST(ConditionTransitionAccessibilityLabel, LeavesOutAnEmptyReasonAndTheMessage)
{
    EXPECT_EQ(conditionTransitionAccessibilityLabel("Ready", "True", std::nullopt), "Ready became True");
    EXPECT_EQ(conditionTransitionAccessibilityLabel("Ready", "True", std::string()), "Ready became True");
    EXPECT_EQ(conditionTransitionAccessibilityLabel("Ready", "False", std::string("PodCompleted")),
              "Ready became False, PodCompleted");
}
