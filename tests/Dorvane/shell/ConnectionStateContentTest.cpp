/*
 * Checks what a window shows in place of its content while a session is not connected.
 * ConnectionStateContent::of maps the connection phase, the known contexts and the current
 * context's name to a layout, texts and actions. Phases still under way give a progress layout
 * without actions, and failed or removed contexts give a placeholder with actions. The context's
 * name is looked up in the list only to find its server address.
 */
#include "Dorvane/shell/ConnectionStateContent.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::shell;
using Phase = dorvane::ClusterSession::ConnectionPhase;
using Action = ConnectionStateContent::Action;
using Layout = ConnectionStateContent::Layout;
using dorvane::KubeContextEntry;

// One context has a server address and one has none, so both forms of each text can be tested.
const std::vector<KubeContextEntry> contexts{
    {"prod", "prod-cluster", "admin", std::nullopt, std::string("https://10.0.0.1:6443")},
    {"bare", "bare-cluster", "admin", std::nullopt, std::nullopt},
};

TEST(ConnectionStateContent, ProgressNamesTheContextAndItsServer)
{
    struct Case {
        const char* name;
        Phase phase;
        std::optional<std::string> current;
        std::string title;
        std::optional<std::string> subtitle;
    };
    const std::vector<Case> cases{
        {"idle", Phase::idle(), std::nullopt, "Reading kubeconfig\u2026", std::nullopt},
        {"loading", Phase::loadingConfig(), std::string("prod"), "Reading kubeconfig\u2026", std::nullopt},
        {"connecting", Phase::connecting(), std::string("prod"), "Connecting to prod\u2026", std::string("10.0.0.1:6443")},
        {"no name", Phase::connecting(), std::nullopt, "Connecting to cluster\u2026", std::nullopt},
        {"no server", Phase::connecting(), std::string("bare"), "Connecting to bare\u2026", std::nullopt},
        {"unknown name", Phase::connecting(), std::string("gone"), "Connecting to gone\u2026", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto content = ConnectionStateContent::of(c.phase, contexts, c.current);
        EXPECT_EQ(content.layout, Layout::progress) << c.name;
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.subtitle, c.subtitle) << c.name;
        EXPECT_TRUE(content.actions.empty()) << c.name;
    }
}

TEST(ConnectionStateContent, PlaceholdersOfferTheirActionsAndCarryThePhaseMessage)
{
    struct Case {
        const char* name;
        Phase phase;
        // Kept per case because an empty list changes the outcome: a failed phase then reads "No
        // clusters" and offers only a retry, as there are no contexts to search. A missing current
        // name alone does not do this; it only makes the wording general.
        std::vector<KubeContextEntry> contexts;
        std::optional<std::string> current;
        std::string title;
        std::string description;
        std::vector<Action> actions;
    };
    // A removed context offers the search but no retry, since its entry is no longer in the
    // kubeconfig. For a failure with contexts present, the address is added to the description
    // only when it is known, as with prod but not bare.
    const std::vector<Case> cases{
        {"failed with server", Phase::failed("x509: certificate signed by unknown authority"), contexts,
         std::string("prod"), "Connection failed", "Could not connect to prod at 10.0.0.1:6443.",
         {Action::retry, Action::searchContexts}},
        {"failed without server", Phase::failed("refused"), contexts, std::string("bare"), "Connection failed",
         "Could not connect to bare.", {Action::retry, Action::searchContexts}},
        {"failed without name", Phase::failed("refused"), contexts, std::nullopt, "Connection failed",
         "Could not connect to the cluster.", {Action::retry, Action::searchContexts}},
        {"no contexts", Phase::failed("no contexts"), {}, std::nullopt, "No clusters",
         "Dorvane reads contexts from your kubeconfig and connects as soon as one appears.", {Action::retry}},
        {"context gone", Phase::contextGone("Context \"prod\" was removed"), contexts, std::string("prod"),
         "Context removed",
         "This window's context is gone from kubeconfig \u2014 the cluster itself may be fine. Pick another cluster "
         "from the switcher, or search every context.",
         {Action::searchContexts}},
    };
    for (const auto& c : cases) {
        const auto content = ConnectionStateContent::of(c.phase, c.contexts, c.current);
        EXPECT_EQ(content.layout, Layout::placeholder) << c.name;
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.description, c.description) << c.name;
        // The phase's own message goes into the detail unchanged, even when the title and
        // description are replaced by the "No clusters" wording.
        EXPECT_EQ(content.detail, c.phase.message()) << c.name;
        EXPECT_EQ(content.actions, c.actions) << c.name;
    }
}

TEST(ConnectionStateContent, AFailureNeverClaimsTheClusterIsDown)
{
    // Credentials, TLS and a broken kubeconfig fail the connection as well; the cause is the detail.
    for (const char* message : {"Unauthorized", "Could not reload kubeconfig: bad YAML", "TLS handshake failed"}) {
        // All three causes use the same context, so the description can be checked for wording
        // that blames the cluster while the detail still carries the cause word for word.
        const auto content = ConnectionStateContent::of(Phase::failed(message), contexts, std::string("prod"));
        EXPECT_EQ(content.description.find("down"), std::string::npos) << message;
        EXPECT_EQ(content.description.find("unreachable"), std::string::npos) << message;
        EXPECT_EQ(content.detail, message);
    }
}

TEST(ConnectionStateContent, ConnectedShowsNothing)
{
    // Comparing with a default-constructed value covers the layout, texts and actions together, so
    // leftovers from another phase would show up even though a context is current.
    EXPECT_EQ(ConnectionStateContent::of(Phase::connected(), contexts, std::string("prod")), ConnectionStateContent{});
}

} // namespace
