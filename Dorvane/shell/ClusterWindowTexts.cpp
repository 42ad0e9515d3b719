#include "Dorvane/shell/ClusterWindowTexts.h"

namespace dorvane::shell {

namespace {

constexpr std::string_view separator = " \u00b7 ";

bool clusterScoped(const WindowScope& scope) { return scope.selectedKind && !scope.selectedKind->namespaced; }

// The modes whose panes cover every namespace, so the scope menu does not apply to them.
bool coversEveryNamespace(const std::optional<WindowMode>& mode)
{
    return mode == WindowMode::detector || mode == WindowMode::certificates || mode == WindowMode::firehose;
}

std::string scopePart(const std::optional<ClusterSession::NamespaceScope>& scope)
{
    if (!scope)
        return {};
    return scope->isNamed() ? scope->name() : std::string("All namespaces");
}

std::string scopeTitle(const std::optional<ClusterSession::NamespaceScope>& scope)
{
    return scope ? scopePart(scope) : std::string("Namespace");
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

} // namespace

std::string windowTitle(const std::optional<std::string>& currentContextName)
{
    return currentContextName ? *currentContextName : std::string("Dorvane");
}

std::string windowSubtitle(const WindowScope& scope)
{
    if (scope.activeMode == WindowMode::helm)
        return joined({scopePart(scope.namespaceScope), std::string(title(WindowMode::helm))});
    if (scope.activeMode)
        return joined({"Cluster-wide", std::string(title(*scope.activeMode))});
    const std::string kindPart = scope.selectedKind ? scope.selectedKind->kind : std::string();
    return joined({kindPart, clusterScoped(scope) ? std::string() : scopePart(scope.namespaceScope)});
}

NamespaceMenuState namespaceMenuState(const WindowScope& scope)
{
    NamespaceMenuState state;
    const bool helm = scope.activeMode == WindowMode::helm;
    const bool scopedOut = clusterScoped(scope) && !helm;
    if (coversEveryNamespace(scope.activeMode))
        state.title = "All namespaces";
    else if (scopedOut)
        state.title = "Cluster-scoped";
    else
        state.title = scopeTitle(scope.namespaceScope);

    state.enabled = scope.namespaceNamesKnown && !scopedOut && !coversEveryNamespace(scope.activeMode);

    if (scope.activeMode == WindowMode::detector)
        state.tooltip = "The terminating detector scans every namespace";
    else if (scope.activeMode == WindowMode::certificates)
        state.tooltip = "The certificates view scans every namespace";
    else if (scope.activeMode == WindowMode::firehose)
        state.tooltip = "The event stream covers every namespace";
    else if (helm)
        state.tooltip = "Scope the release list by namespace";
    else if (clusterScoped(scope))
        state.tooltip = (scope.selectedKind->kind.empty() ? std::string("This kind") : scope.selectedKind->kind) +
                        " is cluster-scoped";
    else
        state.tooltip = "Switch namespace";
    return state;
}

std::string namespacePickerValue(const std::optional<ClusterSession::NamespaceScope>& scope)
{
    if (!scope)
        return {};
    return scope->isNamed() ? scope->name() : std::string("*");
}

std::optional<ClusterSession::NamespaceScope> namespaceScopeForPickerValue(const std::string& value)
{
    if (value.empty())
        return std::nullopt;
    if (value == "*")
        return ClusterSession::NamespaceScope::all();
    return ClusterSession::NamespaceScope::named(value);
}

} // namespace dorvane::shell
