/*
 * Checks how one port forward is turned into the texts, severity and button flags of its row. Each
 * test fills in a Forward by hand, passes it to ForwardRowDisplay::of() and compares the fields of
 * the result; no connection is made. The toolbar title is computed separately, from the number of
 * forwards alone.
 */
#include "Dorvane/stores/ForwardRowDisplay.h"

#include <gtest/gtest.h>

using dorvane::ForwardRowDisplay;
using dorvane::PortForwardCenter;
using StateKind = ForwardRowDisplay::StateKind;
using Severity = dorvane::components::StatusSeverity;

namespace {

// A forward from local port 8080 to port 80 of a pod. The two numbers differ so that a swap would
// show in the texts.
PortForwardCenter::Forward podForward()
{
    PortForwardCenter::Forward forward;
    forward.destination = PortForwardCenter::Destination::pod("default", "web-0", 80);
    forward.localPort = 8080;
    return forward;
}

} // namespace

TEST(ForwardRowDisplay, StateIsTheFirstThatHolds)
{
    struct Case {
        bool reconnecting;
        bool dead;
        int connections;
        StateKind state;
        const char* text;
        Severity severity;
        bool restart;
        bool open;
    };
    // Reconnecting wins over dead, and dead wins over the connection count: the first row is both
    // reconnecting and dead with 3 connections and still reads as reconnecting. Opening depends on
    // dead alone, which is why the first two rows share a state but differ in their last value.
    // Restart goes with the failed state only.
    const Case cases[] = {
        {true, true, 3, StateKind::reconnecting, "Reconnecting\u2026", Severity::progressing, false, false},
        {true, false, 0, StateKind::reconnecting, "Reconnecting\u2026", Severity::progressing, false, true},
        {false, true, 2, StateKind::failed, "Failed", Severity::error, true, false},
        {false, false, 0, StateKind::idle, "Idle", Severity::inactive, false, true},
        {false, false, 1, StateKind::active, "1 active", Severity::ok, false, true},
        {false, false, 2, StateKind::active, "2 active", Severity::ok, false, true},
    };
    for (const auto& c : cases) {
        auto forward = podForward();
        forward.isReconnecting = c.reconnecting;
        forward.isDead = c.dead;
        forward.activeConnections = c.connections;
        const auto row = ForwardRowDisplay::of(forward);
        EXPECT_EQ(row.state, c.state) << c.text;
        EXPECT_EQ(row.stateText, c.text);
        EXPECT_EQ(row.severity, c.severity) << c.text;
        EXPECT_EQ(row.showsRestart, c.restart) << c.text;
        EXPECT_EQ(row.canOpen, c.open) << c.text;
    }
}

TEST(ForwardRowDisplay, PodForwardTexts)
{
    auto forward = podForward();
    forward.lastResolvedPod = "web-0"; // never shown for a pod forward
    const auto row = ForwardRowDisplay::of(forward);
    EXPECT_EQ(row.address, "localhost:8080");
    EXPECT_EQ(row.target, "default/web-0:80");
    EXPECT_EQ(row.via, std::nullopt);
    EXPECT_EQ(row.kubectlCommand, "kubectl port-forward -n default pod/web-0 8080:80");
    // The link uses the numeric loopback address, while the address and the help text say
    // localhost.
    EXPECT_EQ(row.openURL, "http://127.0.0.1:8080");
    EXPECT_EQ(row.openHelp, "Open http://localhost:8080 in the browser");
}

TEST(ForwardRowDisplay, ServiceForwardShowsThePodOnlyOnceResolved)
{
    PortForwardCenter::Forward forward;
    forward.destination = PortForwardCenter::Destination::service("shop", "web", "http", 80);
    // The port name "http" given above appears in none of the texts checked below; target and
    // command use the number 80.
    forward.localPort = 40001;
    // No pod has been resolved yet, so the same forward is displayed twice, before and after.
    EXPECT_EQ(ForwardRowDisplay::of(forward).via, std::nullopt);
    forward.lastResolvedPod = "web-7f9c";
    const auto row = ForwardRowDisplay::of(forward);
    EXPECT_EQ(row.target, "shop/svc/web:80");
    EXPECT_EQ(row.via, "via web-7f9c");
    EXPECT_EQ(row.kubectlCommand, "kubectl port-forward -n shop service/web 40001:80");
}

TEST(ForwardRowDisplay, ToolbarTitleCountsForwards)
{
    // Zero is left out of the title instead of being shown as a number.
    EXPECT_EQ(ForwardRowDisplay::toolbarTitle(0), "Forwards");
    EXPECT_EQ(ForwardRowDisplay::toolbarTitle(1), "Forwards \u00B7 1");
    EXPECT_EQ(ForwardRowDisplay::toolbarTitle(3), "Forwards \u00B7 3");
}
