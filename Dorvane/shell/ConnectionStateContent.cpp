#include "Dorvane/shell/ConnectionStateContent.h"

namespace dorvane::shell {

using Phase = ClusterSession::ConnectionPhase;

std::optional<std::string> currentServerDisplay(const std::vector<KubeContextEntry>& contexts,
                                                const std::optional<std::string>& currentContextName)
{
    if (!currentContextName)
        return std::nullopt;
    for (const auto& entry : contexts) {
        if (entry.name == *currentContextName)
            return entry.serverDisplay();
    }
    return std::nullopt;
}

ConnectionStateContent ConnectionStateContent::of(const Phase& phase, const std::vector<KubeContextEntry>& contexts,
                                                  const std::optional<std::string>& currentContextName)
{
    ConnectionStateContent content;
    switch (phase.kind()) {
    case Phase::Case::connected:
        return content;
    case Phase::Case::idle:
    case Phase::Case::loadingConfig:
        content.layout = Layout::progress;
        content.title = "Reading kubeconfig\u2026";
        return content;
    case Phase::Case::connecting:
        content.layout = Layout::progress;
        content.title = "Connecting to " + currentContextName.value_or("cluster") + "\u2026";
        content.subtitle = currentServerDisplay(contexts, currentContextName);
        return content;
    case Phase::Case::failed:
        content.layout = Layout::placeholder;
        content.detail = phase.message();
        if (contexts.empty()) {
            content.title = "No clusters";
            content.symbol = "square.stack.3d.up.slash";
            content.description =
                "Dorvane reads contexts from your kubeconfig and connects as soon as one appears.";
            content.actions = {Action::retry};
            return content;
        }
        content.title = "Connection failed";
        content.symbol = "xmark.circle";
        // The cause may as well be credentials, TLS or the kubeconfig itself, so the sentence claims
        // nothing about the cluster; the phase's message below names the cause.
        content.description = "Could not connect to " + currentContextName.value_or("the cluster");
        if (auto server = currentServerDisplay(contexts, currentContextName))
            content.description += " at " + *server;
        content.description += ".";
        content.actions = {Action::retry, Action::searchContexts};
        return content;
    case Phase::Case::contextGone:
        content.layout = Layout::placeholder;
        content.title = "Context removed";
        content.symbol = "folder.badge.questionmark";
        content.description = "This window's context is gone from kubeconfig \u2014 the cluster itself may be fine. "
                              "Pick another cluster from the switcher, or search every context.";
        content.detail = phase.message();
        content.actions = {Action::searchContexts};
        return content;
    }
    return content;
}

} // namespace dorvane::shell
