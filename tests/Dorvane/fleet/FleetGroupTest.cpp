#include "Dorvane/fleet/FleetFilter.h"
#include "Dorvane/fleet/FleetGroup.h"

#include <gtest/gtest.h>

namespace dorvane::fleet {
namespace {

std::vector<KubeContextEntry> contexts(std::initializer_list<const char*> names)
{
    std::vector<KubeContextEntry> made;
    for (const char* name : names)
        made.push_back({name, "c", "u", std::nullopt, std::nullopt});
    return made;
}

std::vector<std::pair<std::string, std::vector<std::string>>> shape(const std::vector<FleetGroup>& groups)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& group : groups) {
        std::vector<std::string> members;
        for (const auto& context : group.contexts)
            members.push_back(context.name);
        out.emplace_back(group.id, members);
    }
    return out;
}

TEST(FleetGroups, GroupsByThePrefixBeforeTheLastDashWithSinglesPooledLast)
{
    using Shape = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(shape(fleetGroups(contexts({"prod-eu-1", "prod-eu-2", "prod-us-1", "staging"}))),
              (Shape{{"group|prod-eu", {"prod-eu-1", "prod-eu-2"}}, {"ungrouped", {"prod-us-1", "staging"}}}));
    EXPECT_EQ(shape(fleetGroups(contexts({"a", "b-1", "b-2"}))), (Shape{{"group|b", {"b-1", "b-2"}}, {"ungrouped", {"a"}}}));
    EXPECT_EQ(shape(fleetGroups(contexts({"-x", "-x-1", "staging", "staging-1"}))),
              (Shape{{"group|-x", {"-x", "-x-1"}}, {"group|staging", {"staging", "staging-1"}}}));
    EXPECT_EQ(fleetGroupKey("a-b-"), "a-b");
    EXPECT_TRUE(fleetGroups({}).empty());
    EXPECT_EQ(fleetGroups(contexts({"b-1", "b-2"})).front().title, std::optional<std::string>("b"));
}

TEST(FleetGroups, SummaryCountsReachableFailingAndPendingContexts)
{
    const auto group = fleetGroups(contexts({"p-1", "p-2", "p-3"})).front();
    const auto now = kube::Timestamp{};
    std::map<std::string, FleetModel::ItemState> states{
        {"p-1", FleetModel::Reachable{{}, now}},
        {"p-2", FleetModel::Unreachable{FleetProbe::Unreachable::of(FleetProbe::Unreachable::Kind::tcp), now}}};
    EXPECT_EQ(fleetGroupSummary(group, states), "1 reachable \u00b7 1 connection issues \u00b7 1 probing");
    EXPECT_EQ(fleetGroupSummary(group, {}), "3 probing");
}

TEST(FleetFilter, NameAndStatusFiltersRunAfterGroupingAndKeepTitles)
{
    const auto now = kube::Timestamp{} + std::chrono::hours(24 * 1000);
    const auto all = contexts({"eu-prod-1", "eu-prod-2", "lab", "solo"});
    const auto unreachable = FleetModel::Unreachable{FleetProbe::Unreachable::of(FleetProbe::Unreachable::Kind::dns), now};
    std::map<std::string, FleetModel::ItemState> states{{"eu-prod-1", FleetModel::Reachable{{}, now}}, {"lab", unreachable}};
    using Shape = std::vector<std::pair<std::string, std::vector<std::string>>>;
    auto filtered = [&](std::string search, FleetStatusFilter status) {
        return shape(filteredFleetGroups(all, states, {}, {search, status, 28, 7}, now));
    };
    EXPECT_EQ(filtered("  PROD\n", FleetStatusFilter::all), (Shape{{"group|eu-prod", {"eu-prod-1", "eu-prod-2"}}}));
    EXPECT_EQ(filtered(" \t", FleetStatusFilter::reachable), (Shape{{"group|eu-prod", {"eu-prod-1"}}}));
    EXPECT_EQ(filtered("", FleetStatusFilter::probing), (Shape{{"group|eu-prod", {"eu-prod-2"}}, {"ungrouped", {"solo"}}}));
    EXPECT_EQ(filtered("", FleetStatusFilter::unreachable), (Shape{{"ungrouped", {"lab"}}}));
    EXPECT_TRUE(filtered("nothing", FleetStatusFilter::all).empty());
}

TEST(FleetFilter, NeedsAttentionTakesUnhealthyUnreachableAndExpiringContexts)
{
    const auto now = kube::Timestamp{} + std::chrono::hours(24 * 1000);
    auto reachable = [&](FleetProbe::NodeSummary nodes, std::int64_t pending, std::int64_t warnings) {
        FleetProbe::Snapshot snapshot{"v1", nodes, FleetProbe::PodSummary{5, pending, 0, 0, 0, true},
                                      FleetProbe::EventSummary{warnings, true}};
        return std::optional<FleetModel::ItemState>(FleetModel::Reachable{snapshot, now});
    };
    const auto day = std::chrono::hours(24);
    struct Case {
        const char* name;
        std::optional<FleetModel::ItemState> state;
        std::optional<kube::Timestamp> notAfter;
        std::int64_t window;
        bool passes;
    };
    const Case cases[] = {
        {"healthy", reachable({3, 3}, 0, 0), std::nullopt, 28, false},
        {"a node not ready", reachable({2, 3}, 0, 0), std::nullopt, 28, true},
        {"a pending pod", reachable({3, 3}, 1, 0), std::nullopt, 28, true},
        {"a recent warning", reachable({3, 3}, 0, 1), std::nullopt, 28, true},
        {"healthy, certificate in 29 days", reachable({3, 3}, 0, 0), now + 29 * day, 28, false},
        {"healthy, certificate in 29 days, window 40", reachable({3, 3}, 0, 0), now + 29 * day, 40, true},
        {"probing, certificate expired yesterday", FleetModel::Probing{}, now - day, 0, true},
        {"no state, certificate in a day, window 0", std::nullopt, now + day, 0, false},
        {"unreachable", FleetModel::Unreachable{FleetProbe::Unreachable::other("x"), now}, std::nullopt, 28, true},
        {"reachable without summaries", FleetModel::Reachable{{"v1", {}, {}, {}}, now}, std::nullopt, 28, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passesStatusFilter(FleetStatusFilter::attention, c.state, c.notAfter, now, c.window), c.passes) << c.name;
}

TEST(FleetFilter, StatusFilterRawValuesAreTheFiveTitles)
{
    std::vector<std::string> titles;
    for (const auto filter : allFleetStatusFilters)
        titles.emplace_back(fleetStatusFilterTitle(filter));
    EXPECT_EQ(titles, (std::vector<std::string>{"All", "Reachable", "Needs attention", "Connection issues", "Probing"}));
    EXPECT_EQ(fleetStatusFilterFromRaw("Needs attention"), FleetStatusFilter::attention);
    EXPECT_EQ(fleetStatusFilterFromRaw("needs attention"), std::nullopt);
}

} // namespace
} // namespace dorvane::fleet
