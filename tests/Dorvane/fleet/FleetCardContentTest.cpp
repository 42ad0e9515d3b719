#include "Dorvane/fleet/FleetCardContent.h"

#include <gtest/gtest.h>

namespace dorvane::fleet {
namespace {

using components::StatusSeverity;
using Kind = FleetProbe::Unreachable::Kind;

const auto now = kube::Timestamp{} + std::chrono::hours(24 * 1000);
const auto hour = std::chrono::hours(1);

FleetCardContent card(std::optional<FleetModel::ItemState> state, std::optional<kube::Timestamp> notAfter = {},
                      std::int64_t critical = 7, bool open = false)
{
    return FleetCardContent({"prod-eu-1", std::move(state), notAfter, open, 28, critical}, now);
}

FleetModel::ItemState reachable(FleetProbe::Snapshot snapshot) { return FleetModel::Reachable{std::move(snapshot), now - 5 * std::chrono::minutes(1)}; }
FleetModel::ItemState unreachable(FleetProbe::Unreachable reason) { return FleetModel::Unreachable{std::move(reason), now - 2 * hour}; }

TEST(FleetCardContent, ClientCertificateLineFollowsTheWiderOfTheTwoThresholds)
{
    struct Case {
        const char* name;
        std::optional<kube::Timestamp> notAfter;
        std::int64_t critical;
        std::optional<FleetChip> line;
    };
    const Case cases[] = {
        {"none", std::nullopt, 7, std::nullopt},
        {"in 10 hours", now + 10 * hour, 7, FleetChip{"client cert expires today", StatusSeverity::warning}},
        {"in 3.9 days", now + std::chrono::minutes(int(3.9 * 24 * 60)), 7,
         FleetChip{"client cert expires in 3 days", StatusSeverity::warning}},
        {"2 days ago", now - 48 * hour, 7, FleetChip{"client cert expired 2d ago", StatusSeverity::error}},
        {"in 29 days", now + 29 * 24 * hour, 7, std::nullopt},
        {"in 29 days, critical 30", now + 29 * 24 * hour, 30,
         FleetChip{"client cert expires in 29 days", StatusSeverity::warning}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(card(FleetModel::Probing{}, c.notAfter, c.critical).clientCertLine(), c.line) << c.name;
}

TEST(FleetCardContent, AReachableContextShowsItsFiguresChipsAndSpokenSummary)
{
    const auto shown = card(reachable({"v1.29.4", FleetProbe::NodeSummary{2, 3}, FleetProbe::PodSummary{10, 5, 0, 0, 0, false},
                                       FleetProbe::EventSummary{0, true}}),
                            std::nullopt, 7, true);
    EXPECT_EQ(shown.statusTitle(), "Reachable");
    EXPECT_EQ(shown.statusSymbol().name, "antenna.radiowaves.left.and.right");
    EXPECT_EQ(shown.stats(), (std::vector<FleetStat>{{"nodes ready", "2/3"}, {"pods", "15"}, {"warnings / 1h", "\u22650"}}));
    EXPECT_EQ(shown.problemChips(),
              (std::vector<FleetChip>{{"1 not ready", StatusSeverity::warning}, {"5 pending", StatusSeverity::progressing}}));
    EXPECT_EQ(shown.accessibilitySummary(),
              "prod-eu-1, reachable. Kubernetes v1.29.4. 2 of 3 nodes ready. 15 pods, 5 not running. "
              "no warnings in the last hour. checked 5m ago. open in a window.");
}

TEST(FleetCardContent, TruncatedAndAbsentSummariesReadAsSuch)
{
    const auto truncated = card(reachable({"v1", std::nullopt, FleetProbe::PodSummary{40, 0, 0, 0, 0, true}, std::nullopt}));
    EXPECT_EQ(truncated.stats(), (std::vector<FleetStat>{{"nodes ready", "\u2014"}, {"pods", "\u226540"}, {"warnings / 1h", "\u2014"}}));
    EXPECT_EQ(truncated.accessibilitySummary(),
              "prod-eu-1, reachable. Kubernetes v1. node status unavailable. 40 or more pods, all settled. "
              "warning status unavailable. checked 5m ago.");
    EXPECT_TRUE(truncated.problemChips().empty());
}

TEST(FleetCardContent, AnAuthFailureWithAnExpiredCertificateSaysSo)
{
    const auto shown = card(unreachable(FleetProbe::Unreachable::of(Kind::auth)), now - 48 * hour);
    EXPECT_EQ(shown.statusTitle(), "Not authorized");
    EXPECT_EQ(shown.statusSymbol(), (FleetSymbol{"arrow.trianglehead.clockwise", components::SystemColor::orange}));
    EXPECT_EQ(shown.failureExplanation(),
              "The server rejected the credentials \u2014 this context's client certificate expired 2d ago.");
    EXPECT_EQ(shown.clientCertLine()->severity, StatusSeverity::error);
    EXPECT_EQ(shown.accessibilitySummary(),
              "prod-eu-1, reachable but not authorized. Not authorized. client cert expired 2d ago. Checked 2h ago. "
              "Recovery details available below.");
}

TEST(FleetCardContent, EachReasonHasItsTitleAndExplanation)
{
    struct Case {
        FleetProbe::Unreachable reason;
        const char* title;
        const char* explanationStart;
    };
    const Case cases[] = {
        {FleetProbe::Unreachable::of(Kind::dns), "Host not found", "The API server host does not resolve."},
        {FleetProbe::Unreachable::of(Kind::tcp), "No response", "The host resolves but is not answering."},
        {FleetProbe::Unreachable::of(Kind::tls), "TLS failed", "Connected, but the TLS handshake failed."},
        {FleetProbe::Unreachable::of(Kind::auth), "Not authorized", "The server answered but rejected the credentials."},
        {FleetProbe::Unreachable::of(Kind::config), "Invalid config", "The kubeconfig entry for this context is incomplete"},
        {FleetProbe::Unreachable::other("HTTP 503"), "Unreachable", "HTTP 503"},
    };
    for (const auto& c : cases) {
        const auto shown = card(unreachable(c.reason));
        EXPECT_EQ(shown.statusTitle(), c.title);
        EXPECT_TRUE(shown.failureExplanation()->starts_with(c.explanationStart)) << *shown.failureExplanation();
        EXPECT_EQ(shown.explanationIsMono(), c.reason.kind == Kind::other);
        EXPECT_EQ(shown.statusSymbol().name, c.reason.kind == Kind::auth ? "arrow.trianglehead.clockwise" : "xmark.circle.fill");
    }
}

TEST(FleetCardContent, NoStateReadsExactlyLikeProbing)
{
    for (const auto& state : {std::optional<FleetModel::ItemState>(), std::optional<FleetModel::ItemState>(FleetModel::Probing{})}) {
        const auto shown = card(state);
        EXPECT_EQ(shown.statusTitle(), "Probing\u2026");
        EXPECT_EQ(shown.statusSymbol(), (FleetSymbol{"ellipsis.circle", components::SystemColor::blue}));
        EXPECT_EQ(shown.accessibilitySummary(), "prod-eu-1, probing. Contacting the API server.");
        EXPECT_FALSE(shown.failureExplanation());
    }
}

} // namespace
} // namespace dorvane::fleet
