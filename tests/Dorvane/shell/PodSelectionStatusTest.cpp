#include "Dorvane/shell/PodSelectionStatus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dorvane::ClusterSession;
using dorvane::shell::ListedObject;
using dorvane::shell::PodSelectionBanner;
using dorvane::shell::PodSelectionFacts;
using dorvane::shell::PodSelectionStatus;
using Scope = ClusterSession::NamespaceScope;

const ListedObject web{"uid-web", "web-7d9f", std::string("shop")};

TEST(PodSelectionStatus, SaysWhereTheSelectedPodStands)
{
    struct Case {
        const char* name;
        PodSelectionFacts facts;
        PodSelectionStatus expected;
    };
    const std::vector<Case> cases{
        {"nothing selected", {std::nullopt, false, true, Scope::named("shop"), ""}, PodSelectionStatus::none},
        {"listed, no filter", {web, true, true, Scope::named("shop"), ""}, PodSelectionStatus::visible},
        {"listed while the list reconnects", {web, true, false, Scope::named("shop"), ""}, PodSelectionStatus::visible},
        {"filter matches the name", {web, true, true, Scope::named("shop"), "web"}, PodSelectionStatus::visible},
        {"filter matches nothing", {web, true, true, Scope::named("shop"), "xyz"}, PodSelectionStatus::hiddenByFilter},
        // The namespace counts for the filter only while every namespace is listed.
        {"filter matches the namespace, all namespaces", {web, true, true, Scope::all(), "shop"},
         PodSelectionStatus::visible},
        {"filter matches the namespace, one namespace", {web, true, true, Scope::named("shop"), "shop"},
         PodSelectionStatus::hiddenByFilter},
        {"another namespace in scope", {web, false, true, Scope::named("default"), ""},
         PodSelectionStatus::otherNamespace},
        // The scope is told before anything else: a stale listing does not make it visible.
        {"another namespace, still listed", {web, true, true, Scope::named("default"), ""},
         PodSelectionStatus::otherNamespace},
        {"gone from a live list", {web, false, true, Scope::named("shop"), ""}, PodSelectionStatus::notInResults},
        {"gone from a live list across namespaces", {web, false, true, Scope::all(), "xyz"},
         PodSelectionStatus::notInResults},
        {"list not live yet", {web, false, false, Scope::named("shop"), ""}, PodSelectionStatus::waiting},
        {"no scope yet", {web, false, false, std::nullopt, ""}, PodSelectionStatus::waiting},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dorvane::shell::podSelectionStatus(c.facts), c.expected) << c.name;
}

TEST(PodSelectionStatus, EveryHiddenPodHasABannerAndOnlyFixableOnesAnAction)
{
    using Action = PodSelectionBanner::Action;
    struct Case {
        PodSelectionStatus status;
        const char* text;
        std::optional<Action> action;
        const char* actionTitle;
    };
    const std::vector<Case> cases{
        {PodSelectionStatus::waiting, "Waiting for the selected Pod in the current results.", std::nullopt, ""},
        {PodSelectionStatus::otherNamespace, "The selected Pod is in another namespace. Switch scope to see it.",
         Action::showSelectedNamespace, "Show selected namespace"},
        {PodSelectionStatus::hiddenByFilter,
         "The selected Pod is hidden by the text filter. Clear the filter to see it.", Action::clearFilter,
         "Clear filter"},
        {PodSelectionStatus::notInResults,
         "The selected Pod is not in the current results. Active selectors may exclude it, or it may no longer "
         "exist.",
         std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto banner = dorvane::shell::podSelectionBanner(c.status);
        ASSERT_TRUE(banner.has_value()) << c.text;
        EXPECT_EQ(banner->text, c.text);
        EXPECT_EQ(banner->action, c.action) << c.text;
        EXPECT_EQ(banner->actionTitle, c.actionTitle) << c.text;
    }
    EXPECT_EQ(dorvane::shell::podSelectionBanner(PodSelectionStatus::none), std::nullopt);
    EXPECT_EQ(dorvane::shell::podSelectionBanner(PodSelectionStatus::visible), std::nullopt);
}

} // namespace
