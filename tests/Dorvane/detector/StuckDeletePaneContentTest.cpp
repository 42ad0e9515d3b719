// The texts of the stuck-deletion pane and its rows.
#include "Dorvane/detector/StuckDeletePaneContent.h"
#include "Dorvane/detector/StuckObjectDetailModel.h"

#include <gtest/gtest.h>

namespace dorvane::detector {
namespace {

StuckObject object(std::vector<std::string> finalizers, bool missingOwner, std::optional<std::string> ns)
{
    StuckObject o{"u1", "7", client::DynamicClient(kube::ClientConfiguration{}), {"apps", "v1", "deployments", "Deployment", "deployment", true, {}, {}, {}},
                  "web", std::move(ns), *kube::parseIso8601("2026-01-02T03:00:00Z"), std::move(finalizers), {}};
    if (missingOwner)
        o.owners.push_back({"ReplicaSet", "web-1", "r1", StuckObject::OwnerPresence::missing, "replicasets.apps", "shop"});
    o.owners.push_back({"ReplicaSet", "web-2", "r2", StuckObject::OwnerPresence::present, "replicasets.apps", "shop"});
    return o;
}

TEST(StuckDeletePaneContentText, NamesTheThresholdCountsKindsAndSaysWhyNothingShows)
{
    for (const auto& [seconds, words] : std::vector<std::pair<double, const char*>>{
             {0, "any time"}, {60, "1 minute"}, {300, "5 minutes"}, {900, "15 minutes"}, {3600, "1 hour"}, {42, "5 minutes"}})
        EXPECT_EQ(StuckDeletePaneContent::thresholdLabel(seconds), words);
    EXPECT_EQ(StuckDeletePaneContent::kindsText(1), "1 kind");
    EXPECT_EQ(StuckDeletePaneContent::kindsText(0), "0 kinds");
    EXPECT_EQ(StuckDeletePaneContent::kindsText(42), "42 kinds");
    EXPECT_FALSE(StuckDeletePaneContent::unlistableText(0));
    EXPECT_EQ(StuckDeletePaneContent::unlistableText(3), "3 unlistable");
    EXPECT_EQ(StuckDeletePaneContent::emptyState(false, 300).title, "Not scanned yet");
    const auto nothing = StuckDeletePaneContent::emptyState(true, 0);
    EXPECT_EQ(nothing.title, "Nothing stuck");
    EXPECT_EQ(nothing.symbol, "checkmark.circle");
    EXPECT_EQ(nothing.description, "No object has been terminating longer than any time. A stuck delete almost always "
                                   "means a finalizer is waiting on a controller that hasn't run.");
}

TEST(StuckDeletePaneContentText, ARowShowsItsChipsAndSpeaksItsState)
{
    const auto now = *kube::parseIso8601("2026-01-02T05:20:00Z");
    const auto held = object({"a", "b"}, true, "shop");
    EXPECT_EQ(StuckDeletePaneContent::finalizerChip(held), "2 finalizers");
    EXPECT_EQ(StuckDeletePaneContent::ownerChip(held), "owner missing");
    EXPECT_EQ(StuckDeletePaneContent::rowAccessibilityLabel(held, now),
              "Deployment web, in shop, terminating 2h20m, 2 finalizers, referenced owner missing; controller health "
              "unverified");
    const auto quiet = object({}, false, std::nullopt);
    EXPECT_FALSE(StuckDeletePaneContent::finalizerChip(quiet));
    EXPECT_FALSE(StuckDeletePaneContent::ownerChip(quiet));
    EXPECT_EQ(StuckDeletePaneContent::rowAccessibilityLabel(quiet, now), "Deployment web, terminating 2h20m, no finalizers");
    EXPECT_EQ(StuckDeletePaneContent::finalizerChip(object({"a"}, false, "shop")), "1 finalizer");
}

TEST(StuckDeletePaneContentText, TheNudgeValueCountsMilliseconds)
{
    const auto moment = std::chrono::system_clock::time_point(std::chrono::milliseconds(129600250));
    EXPECT_EQ(StuckObjectDetailModel::nudgeValue(moment), "nudge-129600250");
    EXPECT_EQ(StuckObjectDetailModel::nudgeValue(moment + std::chrono::microseconds(999)), "nudge-129600250");
}

} // namespace
} // namespace dorvane::detector
