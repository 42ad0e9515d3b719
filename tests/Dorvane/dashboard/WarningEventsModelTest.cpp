#include "Dorvane/dashboard/WarningEventsModel.h"
#include "tests/Platform/kube/models/ModelsFromText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane::dashboard {
namespace {

using Event = WarningEventsModel::Event;

using kube::testing::at;

Event event(const char* reason, std::optional<kube::Timestamp> last, std::optional<kube::Timestamp> eventTime = std::nullopt,
            std::optional<kube::Timestamp> created = std::nullopt)
{
    Event e;
    e.reason = reason;
    e.lastTimestamp = last;
    e.eventTime = eventTime;
    if (created)
        e.metadata = Event::Meta{created};
    return e;
}

std::vector<std::string> reasons(const std::vector<Event>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(*e.reason);
    return out;
}

TEST(WarningEventsOrderTest, NewestFirstByTheFirstTimeEachEventHas)
{
    std::vector<Event> events = {
        event("undated", std::nullopt),
        event("created-10:03", std::nullopt, std::nullopt, at("2026-12-16T10:03:00Z")),
        event("last-10:01", at("2026-12-16T10:01:00Z"), at("2026-12-16T10:09:00Z")), // lastTimestamp wins over eventTime
        event("event-10:05", std::nullopt, at("2026-12-16T10:05:00.5Z"), at("2026-12-16T09:00:00Z")),
        event("tie-a", at("2026-12-16T10:04:00Z")),
        event("tie-b", at("2026-12-16T10:04:00Z")),
        event("undated-2", std::nullopt),
    };
    WarningEventsModel::sortNewestFirst(events);
    EXPECT_EQ(reasons(events), (std::vector<std::string>{"event-10:05", "tie-a", "tie-b", "created-10:03", "last-10:01",
                                                         "undated", "undated-2"}));
}

TEST(WarningEventsOrderTest, TitleAndClosingLineCountEveryEvent)
{
    EXPECT_EQ(WarningEventsModel::title(std::nullopt), "Warnings");
    EXPECT_EQ(WarningEventsModel::title(std::vector<Event>{}), "Warnings");
    EXPECT_EQ(WarningEventsModel::title(std::vector<Event>(9)), "Warnings \u00b7 9");
    const std::vector<std::pair<std::size_t, std::string>> more = {{0, ""}, {6, ""}, {7, "and 1 more"}, {9, "and 3 more"}};
    for (const auto& [count, text] : more)
        EXPECT_EQ(WarningEventsModel::moreText(count), text) << count;
}

TEST(WarningEventsTextTest, RowTextsAndSpokenLabel)
{
    const auto now = at("2026-12-16T10:00:00Z");
    Event backOff = event("BackOff", at("2026-12-16T09:57:00Z"));
    backOff.involvedObject = Event::InvolvedObject{"Pod", "web-1"};
    backOff.count = 5;
    backOff.message = "Back-off restarting failed container";
    EXPECT_EQ(WarningEventsModel::objectText(backOff), "pod/web-1");
    EXPECT_EQ(WarningEventsModel::countText(backOff), "\u00d75");
    EXPECT_EQ(WarningEventsModel::accessibilityLabel(backOff, now),
              "BackOff, pod/web-1, 5 times, last 3m ago, Back-off restarting failed container");

    Event bare;
    bare.count = 1;
    EXPECT_EQ(WarningEventsModel::reasonText(bare), "Warning");
    EXPECT_EQ(WarningEventsModel::countText(bare), "");
    EXPECT_EQ(WarningEventsModel::objectText(bare), std::nullopt);
    EXPECT_EQ(WarningEventsModel::accessibilityLabel(bare, now), "Warning") << "no count part, no age without a time";

    Event nameOnly = event("FailedMount", std::nullopt, std::nullopt, at("2026-12-16T08:00:00Z"));
    nameOnly.involvedObject = Event::InvolvedObject{std::nullopt, "data-db-0"};
    EXPECT_EQ(WarningEventsModel::objectText(nameOnly), "data-db-0");
    EXPECT_EQ(WarningEventsModel::accessibilityLabel(nameOnly, now), "FailedMount, data-db-0, last 2h ago");
    Event kindOnly;
    kindOnly.involvedObject = Event::InvolvedObject{"Pod", std::nullopt};
    EXPECT_EQ(WarningEventsModel::objectText(kindOnly), std::nullopt);
}

TEST(WarningEventsTextTest, TheServerFiltersOutNormalEvents)
{
    EXPECT_EQ(WarningEventsModel::query(), (client::Query{{"fieldSelector", "type!=Normal"}}));
}

} // namespace
} // namespace dorvane::dashboard
