#include "Dorvane/details/EventOrder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dorvane::details {
namespace {

using namespace std::chrono_literals;

const kube::Timestamp noon = kube::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1).time_since_epoch()) + 12h;

kube::Event event(std::string reason, std::optional<std::string> type = "Normal")
{
    kube::Event e;
    e.reason = std::move(reason);
    e.type = std::move(type);
    return e;
}

std::vector<std::string> reasons(const std::vector<kube::Event>& events)
{
    std::vector<std::string> result;
    for (const auto& e : events)
        result.push_back(*e.reason);
    return result;
}

TEST(EventOrderTest, TheFirstPresentStampCountsEvenWhenALaterOneIsNewer)
{
    auto lastAnHourAgo = event("last");
    lastAnHourAgo.lastTimestamp = noon - 1h;
    lastAnHourAgo.eventTime = noon - 1min;
    auto onlyFirst = event("first");
    onlyFirst.firstTimestamp = noon - 30min;
    auto onlyMicro = event("micro");
    onlyMicro.eventTime = noon - 10min;
    auto untimedA = event("untimedA");
    auto untimedB = event("untimedB");
    auto sameAsMicro = event("sameAsMicro");
    sameAsMicro.lastTimestamp = noon - 10min;

    std::vector<kube::Event> events{untimedA, lastAnHourAgo, onlyMicro, untimedB, sameAsMicro, onlyFirst};
    sortEventsNewestFirst(events);
    EXPECT_EQ(reasons(events),
              (std::vector<std::string>{"micro", "sameAsMicro", "first", "last", "untimedA", "untimedB"}));
    EXPECT_EQ(eventTime(lastAnHourAgo), noon - 1h);
    EXPECT_FALSE(eventDateOrder(onlyMicro, sameAsMicro));
    EXPECT_FALSE(eventDateOrder(sameAsMicro, onlyMicro));
}

TEST(EventOrderTest, WarningsComeFirstThenNewestAndOnlyTheExactWordWarns)
{
    auto normalRecent = event("normalRecent");
    normalRecent.lastTimestamp = noon - 1min;
    auto warningOld = event("warningOld", "Warning");
    warningOld.lastTimestamp = noon - 24h;
    auto lowerCase = event("lowerCase", "warning");
    lowerCase.lastTimestamp = noon - 2min;
    auto warningUntimed = event("warningUntimed", "Warning");
    auto untyped = event("untyped", std::nullopt);

    std::vector<kube::Event> events{untyped, normalRecent, lowerCase, warningUntimed, warningOld};
    std::stable_sort(events.begin(), events.end(), eventSortsFirst);
    EXPECT_EQ(reasons(events),
              (std::vector<std::string>{"warningOld", "warningUntimed", "normalRecent", "lowerCase", "untyped"}));
    EXPECT_FALSE(eventSortsFirst(warningOld, warningOld));
}

} // namespace
} // namespace dorvane::details
