#include "Dorvane/palette/GlobalNavigationModel.h"

#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/session/KubeConfigStore.h"
#include "Platform/kube/KubeConfigLoader.h"

#include <algorithm>

namespace dorvane::palette {

GlobalNavigationModel::GlobalNavigationModel(bool contextsOnly, EnvironmentVariables environment,
                                             std::function<std::vector<PaletteWorkspace>()> workspaces,
                                             GlobalNavigationActions actions)
    : contextsOnly_(contextsOnly), environment_(std::move(environment)), workspaces_(std::move(workspaces)),
      actions_(std::move(actions))
{
}

void GlobalNavigationModel::present()
{
    loadContexts();
}

void GlobalNavigationModel::loadContexts()
{
    try {
        const auto config = kube::loadKubeConfig(KubeConfigStore::defaultURL(environment_));
        contexts_.clear();
        for (const auto& entry : KubeConfigStore::entries(config))
            contexts_.push_back(entry.name);
        error_.reset();
    } catch (...) {
        contexts_.clear();
        error_ = "Could not read kubeconfig: " + client::exceptionText(std::current_exception());
    }
    update();
}

void GlobalNavigationModel::setQuery(std::string query)
{
    if (query == query_)
        return;
    query_ = std::move(query);
    update();
}

std::vector<GlobalNavigationResult> GlobalNavigationModel::results() const
{
    return GlobalNavigationResult::results(query_, contexts_,
                                           workspaces_ ? workspaces_() : std::vector<PaletteWorkspace>{}, contextsOnly_,
                                           static_cast<bool>(actions_.openFleet));
}

std::vector<std::string> GlobalNavigationModel::resultIDs() const
{
    std::vector<std::string> ids;
    for (const auto& result : results())
        ids.push_back(result.id());
    return ids;
}

std::optional<std::string> GlobalNavigationModel::highlightedID() const
{
    return selection_.highlighted(resultIDs(), query_);
}

void GlobalNavigationModel::update()
{
    // A new query highlights the first row; a list that only refreshes keeps its highlight.
    selection_.reconcile(resultIDs(), query_);
    changed();
}

void GlobalNavigationModel::moveSelection(int offset)
{
    selection_.move(offset, resultIDs(), query_);
    changed();
}

void GlobalNavigationModel::openHighlighted()
{
    const auto list = results();
    const auto highlighted = highlightedID();
    if (!highlighted)
        return;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.id() == *highlighted; });
    if (found != list.end())
        open(*found);
}

void GlobalNavigationModel::open(const GlobalNavigationResult& result)
{
    // Dismissing may end this model: take what the calls need first.
    const auto actions = actions_;
    switch (result.kind) {
    case GlobalNavigationResult::Case::context:
        if (actions.openContext)
            actions.openContext(result.name);
        break;
    case GlobalNavigationResult::Case::workspace:
        if (actions.openWorkspace)
            actions.openWorkspace(result.workspaceID);
        break;
    case GlobalNavigationResult::Case::fleet:
        if (actions.openFleet)
            actions.openFleet();
        break;
    }
    if (actions.dismiss)
        actions.dismiss();
}

std::string GlobalNavigationModel::placeholder() const
{
    return contextsOnly_ ? "Search contexts" : "Search contexts and workspaces";
}

std::optional<std::string> GlobalNavigationModel::noMatchesText() const
{
    if (!query_.empty() && results().empty())
        return "No matches. Try another name.";
    return std::nullopt;
}

std::optional<std::string> GlobalNavigationModel::kubeconfigMessage() const
{
    if (error_)
        return error_;
    if (contexts_.empty())
        return "No contexts in kubeconfig. Add a context, then retry.";
    return std::nullopt;
}

} // namespace dorvane::palette
