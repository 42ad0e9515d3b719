/*
 * Runs a fixed set of events through the stream's filters, through the functions that offer the
 * filter choices, and through the lookup of an event object's kind in a catalog. The set is built
 * once and shared; a case in the table sets a few filter fields and names the ids that must
 * remain, in the order of the set. The last test uses events of its own to check how rows are
 * gathered per object and how the groups are ordered, titled and labelled. Nothing here needs a
 * server or an event loop.
 */
#include "Dorvane/events/FirehoseFilters.h"
#include "Dorvane/events/ObjectGroup.h"
#include "FirehoseEventFixtures.h"

#include <gtest/gtest.h>

namespace dorvane::events {
namespace {

using testing::eventFrom;
using testing::ids;
using testing::podEvent;

// Built on first use and shared, so tests must not depend on changing it. The rows differ where
// the filters could go wrong: an unusual type, no type, no object, an object without a namespace,
// and a lower-case kind. A new row may alter the expected ids of several cases.
const std::vector<FirehoseEventPtr>& sample()
{
    static const std::vector<FirehoseEventPtr> rows = {
        podEvent("w1", "web-0", "shop", "BackOff", "Warning", "2026-12-16T10:05:00Z"),
        podEvent("n1", "web-0", "shop", "Pulled", "Normal", "2026-12-16T10:04:00Z"),
        podEvent("o1", "db-0", "data", "Odd", "Custom", "2026-12-16T10:03:00Z"),
        eventFrom(R"({"metadata":{"uid":"t0","namespace":"shop"},"reason":"NoType","message":"Bare"})"),
        eventFrom(R"({"metadata":{"uid":"node","namespace":"default"},"type":"Normal","reason":"NodeNotReady",
            "involvedObject":{"kind":"Node","name":"worker-1","apiVersion":"v1"}})"),
        eventFrom(R"({"metadata":{"uid":"lower","namespace":"shop"},"type":"Normal","reason":"Custom",
            "involvedObject":{"kind":"pod","name":"web-0","namespace":"shop"}})"),
        eventFrom(R"({"metadata":{"uid":"cert","namespace":"default"},"type":"Warning","reason":"CertificateExpirationWarning",
            "involvedObject":{"kind":"Node","name":"cp"}})"),
        eventFrom(R"({"metadata":{"uid":"ca","namespace":"default"},"type":"Normal","reason":"CACertificateExpirationWarning"})"),
    };
    return rows;
}

TEST(FirehoseFiltersTest, EachFilterAndTheirCombination)
{
    struct Case {
        const char* name;
        FirehoseFilters filters;
        std::vector<std::string> visible;
    };
    // Starts from default filters and applies one change, so the fields a case does not set cannot
    // affect its result.
    auto with = [](auto change) {
        FirehoseFilters f;
        change(f);
        return f;
    };
    // Two cases worth tracing: "Node" finds only the row whose reason is NodeNotReady, not "cert",
    // although that one's object is a Node. "db-0 data" matches across two fields, because the
    // name and the namespace are searched as one text.
    const std::vector<Case> cases = {
        {"none", {}, {"w1", "n1", "o1", "t0", "node", "lower", "cert", "ca"}},
        {"warnings: any type but Normal, not a missing one", with([](auto& f) { f.typeFilter = TypeFilter::warnings; }),
         {"w1", "o1", "cert"}},
        {"a Node event takes the event's namespace", with([](auto& f) { f.namespaceFilter = "default"; }),
         {"node", "cert", "ca"}},
        {"kinds are exact", with([](auto& f) { f.kindFilter = "Pod"; }), {"w1", "n1", "o1"}},
        {"reason", with([](auto& f) { f.reasonFilter = "BackOff"; }), {"w1"}},
        {"preset", with([](auto& f) { f.preset = Preset::k3sCertExpiry; }), {"cert", "ca"}},
        {"preset and type together", with([](auto& f) {
             // Both filters have to pass. The preset alone keeps "cert" and "ca"; "ca" is of type
             // Normal, so the type filter drops it.
             f.preset = Preset::k3sCertExpiry;
             f.typeFilter = TypeFilter::warnings;
         }),
         {"cert"}},
        {"search ignores case", with([](auto& f) { f.searchText = "BACKOFF"; }), {"w1"}},
        {"name then namespace", with([](auto& f) { f.searchText = "db-0 data"; }), {"o1"}},
        {"a kind alone is not searched", with([](auto& f) { f.searchText = "Node"; }), {"node"}},
        {"a leading space needs a space before", with([](auto& f) { f.searchText = " shop"; }),
         {"w1", "n1", "t0", "lower"}},
        {"the message", with([](auto& f) { f.searchText = "bare"; }), {"t0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(visibleRows(sample(), c.filters)), c.visible) << c.name;
}

TEST(FirehoseFiltersTest, ActiveFiltersChoicesAndKinds)
{
    FirehoseFilters filters;
    EXPECT_FALSE(filters.hasActiveFilters());
    // The search text is not trimmed: a single space already counts as a filter.
    filters.searchText = " ";
    EXPECT_TRUE(filters.hasActiveFilters());

    EXPECT_TRUE(namespaceChoices({}).empty());
    // Sorted and without duplicates. "default" comes from the events' own metadata, as none of
    // their objects names it.
    EXPECT_EQ(namespaceChoices(sample()), (std::vector<std::string>{"data", "default", "shop"}));
    // Upper case sorts before lower case, and "Pod" and "pod" stay apart, in line with the exact
    // kind filter. Events without an object add nothing.
    EXPECT_EQ(kindChoices(sample()), (std::vector<std::string>{"Node", "Pod", "pod"}));
    EXPECT_EQ(reasonChoices(sample()).front(), "BackOff");

    const std::vector<client::ResourceKind> catalog = {
        {"", "v1", "pods", "Pod", "pod", true, {}, {}, {}},
        {"apps", "v1", "deployments", "Deployment", "deployment", true, {}, {}, {}},
    };
    using Object = FirehoseEvent::InvolvedObject;
    EXPECT_EQ(resourceKind(catalog, Object{"Pod", "shop", "web-0", std::nullopt, "v1"})->resource, "pods");
    // The catalog has apps/v1 only: the group has to match, the version does not.
    EXPECT_EQ(resourceKind(catalog, Object{"Deployment", "shop", "web", std::nullopt, "apps/v2"})->resource,
              "deployments");
    // An empty part before the group is passed over, so "/apps/v1" still means the group "apps".
    EXPECT_EQ(resourceKind(catalog, Object{"Deployment", "shop", "web", std::nullopt, "/apps/v1"})->resource,
              "deployments");
    // The same kind in another group is a different resource, so nothing is found; nor is it
    // without a kind or without an object.
    EXPECT_FALSE(resourceKind(catalog, Object{"Pod", "shop", "web-0", std::nullopt, "example.com/v1"}));
    EXPECT_FALSE(resourceKind(catalog, Object{std::nullopt, "shop", "web-0", std::nullopt, "v1"}));
    EXPECT_FALSE(resourceKind(catalog, std::nullopt));
}

TEST(ObjectGroupTest, GroupsPerObjectNewestFirst)
{
    const std::vector<FirehoseEventPtr> rows = {
        podEvent("a2", "web-0", "shop", "BackOff", "Warning", "2026-12-16T10:05:00Z"),
        podEvent("b1", "web-1", "shop", "Pulled", "Normal", "2026-12-16T10:04:00Z"),
        // The same Pod, its namespace only in the event's metadata.
        eventFrom(R"({"metadata":{"uid":"a1","namespace":"shop"},"lastTimestamp":"2026-12-16T10:03:00Z",
            "involvedObject":{"kind":"Pod","name":"web-0"}})"),
        eventFrom(R"({"metadata":{"uid":"c1","namespace":"shop"},"lastTimestamp":"2026-12-16T10:04:00Z",
            "involvedObject":{"kind":"Pod","name":"web-00"}})"),
        eventFrom(R"({"metadata":{"uid":"x1","namespace":"default"}})"),
        eventFrom(R"({"metadata":{"uid":"n1"},"involvedObject":{"kind":"Node","name":"n"},
            "lastTimestamp":"2026-12-16T09:00:00Z"})"),
    };
    // Groups go by their latest event. web-0 leads with 10:05, web-00 and web-1 tie at 10:04, and
    // the Node follows with 09:00.
    const auto groups = objectGroups(rows);
    std::vector<std::string> order;
    for (const auto& g : groups)
        order.push_back(g.id);
    // The id is kind, namespace and name. A missing namespace leaves its place empty, while a
    // missing kind or name becomes "?". In the tie "web-00" precedes "web-1", as "0" sorts before
    // "1".
    EXPECT_EQ(order, (std::vector<std::string>{"Pod|shop|web-0", "Pod|shop|web-00", "Pod|shop|web-1", "Node||n",
                                               "?|default|?"}))
        << "equal times by key; the undated group last";
    EXPECT_EQ(ids(groups[0].events), (std::vector<std::string>{"a2", "a1"}));
    EXPECT_EQ(groups[0].title(), "pod/web-0");
    EXPECT_EQ(groups[0].accessibilityLabel(), "Pod web-0, in shop, 2 events");
    // Without a namespace the "in ..." part is left out, and a single event is not put in the
    // plural.
    EXPECT_EQ(groups[3].accessibilityLabel(), "Node n, 1 event");
    EXPECT_EQ(groups[4].title(), "?/?");
    // A group without events still has a time, the earliest one, so sorting needs no special case.
    EXPECT_EQ(ObjectGroup{}.latest(), FirehoseEvent::distantPast);
}

} // namespace
} // namespace dorvane::events
