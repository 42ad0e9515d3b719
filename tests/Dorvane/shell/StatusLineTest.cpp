#include "Dorvane/shell/StatusLine.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::shell;
using Phase = dorvane::ClusterSession::ConnectionPhase;
using Scope = dorvane::ClusterSession::NamespaceScope;
using Badge = StatusLine::Badge;
using List = MainListState::Case;

dorvane::client::ResourceKind statusLineKind(std::string resource, bool namespaced)
{
    dorvane::client::ResourceKind k;
    k.resource = std::move(resource);
    k.namespaced = namespaced;
    return k;
}

StatusLineInputs inputsOf(Phase phase, MainListState list, std::optional<dorvane::client::ResourceKind> kind,
                          std::optional<Scope> scope, bool selectors = false)
{
    StatusLineInputs inputs;
    inputs.phase = std::move(phase);
    inputs.list = std::move(list);
    inputs.selectedKind = std::move(kind);
    inputs.namespaceScope = std::move(scope);
    inputs.hasSelectors = selectors;
    return inputs;
}

TEST(StatusLine, PhaseThenListStateDecideBadgeTextAndTooltip)
{
    struct Case {
        const char* name;
        StatusLineInputs inputs;
        Badge badge;
        std::string text;
        std::string tooltip;
    };
    const auto pods = statusLineKind("pods", true);
    const std::vector<Case> cases{
        {"failed", inputsOf(Phase::failed("dial tcp: refused"), {List::watching, {}}, pods, Scope::named("default")),
         Badge::failed, "Connection failed", "dial tcp: refused"},
        {"gone", inputsOf(Phase::contextGone("removed"), {}, pods, {}), Badge::contextGone, "Context removed from kubeconfig",
         "removed"},
        {"idle", inputsOf(Phase::idle(), {}, pods, {}), Badge::idle, "Not connected", "Not connected"},
        {"connecting, watcher message", inputsOf(Phase::connecting(), {List::reconnecting, "EOF"}, pods, {}), Badge::busy,
         "Connecting\u2026", "EOF"},
        {"loading", inputsOf(Phase::loadingConfig(), {}, pods, {}), Badge::busy, "Connecting\u2026", "Connecting\u2026"},
        {"live pods", inputsOf(Phase::connected(), {List::watching, {}}, pods, Scope::named("default")), Badge::live,
         "Live \u2014 watching pods in default", "Live \u2014 watching pods in default"},
        {"live filtered",
         inputsOf(Phase::connected(), {List::watching, {}}, statusLineKind("deployments", true), Scope::all(), true), Badge::live,
         "Live \u2014 watching deployments in all namespaces \u00b7 filtered",
         "Live \u2014 watching deployments in all namespaces \u00b7 filtered"},
        {"cluster-scoped", inputsOf(Phase::connected(), {List::watching, {}}, statusLineKind("nodes", false), Scope::named("default")),
         Badge::live, "Live \u2014 watching nodes", "Live \u2014 watching nodes"},
        {"no kind", inputsOf(Phase::connected(), {List::watching, {}}, std::nullopt, Scope::all()), Badge::live,
         "Live \u2014 watching pods in all namespaces", "Live \u2014 watching pods in all namespaces"},
        {"no scope yet", inputsOf(Phase::connected(), {List::watching, {}}, pods, std::nullopt), Badge::live,
         "Live \u2014 watching pods in ", "Live \u2014 watching pods in "},
        {"list connecting", inputsOf(Phase::connected(), {List::connecting, {}}, pods, {}), Badge::busy, "Connecting\u2026",
         "Connecting\u2026"},
        {"list idle", inputsOf(Phase::connected(), {List::idle, {}}, pods, {}), Badge::idle, "Not connected", "Not connected"},
        {"reconnecting", inputsOf(Phase::connected(), {List::reconnecting, "watch closed"}, pods, {}), Badge::degraded,
         "Reconnecting\u2026", "watch closed"},
        // The connection is fine: only the list's watch is in trouble, and the line says so.
        {"watch failed", inputsOf(Phase::connected(), {List::failed, "forbidden: pods"}, pods, {}), Badge::failed,
         "Watch failed", "forbidden: pods"},
        {"kind gone", inputsOf(Phase::connected(), {List::gone, "the server could not find the requested resource"}, pods, {}),
         Badge::failed, "Kind no longer served", "the server could not find the requested resource"},
    };
    for (const auto& c : cases) {
        const auto line = StatusLine::of(c.inputs);
        EXPECT_EQ(line.modeNote, std::nullopt) << c.name;
        EXPECT_EQ(line.badge, c.badge) << c.name;
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(line.tooltip, c.tooltip) << c.name;
    }
}

TEST(StatusLine, AnOpenModeReportsItselfOnlyWhileConnected)
{
    auto inputs = inputsOf(Phase::connected(), {List::failed, "x"}, statusLineKind("pods", true), Scope::all());
    inputs.activeMode = WindowMode::certificates;
    auto line = StatusLine::of(inputs);
    EXPECT_EQ(line.modeNote, WindowMode::certificates);
    EXPECT_EQ(line.text, "Certificates \u2014 status shown in view");
    EXPECT_EQ(line.tooltip, "Certificates reports its own loading and freshness state.");

    inputs.phase = Phase::connecting();
    line = StatusLine::of(inputs);
    EXPECT_EQ(line.modeNote, std::nullopt);
    EXPECT_EQ(line.text, "Connecting\u2026");
}

} // namespace
