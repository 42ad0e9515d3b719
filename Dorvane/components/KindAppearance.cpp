/*
 * Joins an API group and a plural resource name into one key and looks it up in a hash table that
 * is filled on first use and then only read. A miss falls through to a test of the group, which
 * picks one of two generic appearances, so a caller gets a symbol and a tint for whatever strings
 * it passes. The overload for a whole resource kind forwards its two names to the same lookup.
 */
#include "Dorvane/components/KindAppearance.h"

#include "Dorvane/client/ResourceNavigator.h"

#include <string>
#include <unordered_map>

namespace dorvane::components {
namespace {

using Table = std::unordered_map<std::string, KindAppearance>;

// The function-local static is built by the first call, which C++ makes safe when several threads
// arrive at once, and callers share it by reference.
const Table& kindTable()
{
    // The text before the bar is empty for kinds of the core API group, as in "|pods". The symbol
    // names are views of string literals, which live as long as the program, so copied entries
    // stay valid.
    static const Table table{
        {"|pods", {"cube", SystemColor::blue}},
        {"apps|deployments", {"square.stack.3d.up", SystemColor::blue}},
        {"apps|statefulsets", {"list.number", SystemColor::blue}},
        {"apps|daemonsets", {"circle.grid.3x3", SystemColor::blue}},
        {"apps|replicasets", {"square.on.square", SystemColor::blue}},
        {"batch|jobs", {"checkmark.circle", SystemColor::blue}},
        {"batch|cronjobs", {"clock.arrow.circlepath", SystemColor::blue}},
        {"|services", {"network", SystemColor::purple}},
        {"discovery.k8s.io|endpointslices", {"point.3.connected.trianglepath.dotted", SystemColor::purple}},
        {"networking.k8s.io|ingresses", {"arrow.triangle.branch", SystemColor::purple}},
        {"networking.k8s.io|ingressclasses", {"arrow.triangle.merge", SystemColor::purple}},
        {"networking.k8s.io|networkpolicies", {"shield.lefthalf.filled", SystemColor::purple}},
        {"|persistentvolumeclaims", {"externaldrive.badge.checkmark", SystemColor::orange}},
        {"|persistentvolumes", {"externaldrive", SystemColor::orange}},
        {"storage.k8s.io|storageclasses", {"externaldrive.connected.to.line.below", SystemColor::orange}},
        {"storage.k8s.io|volumeattachments", {"cable.connector", SystemColor::orange}},
        {"|configmaps", {"slider.horizontal.3", SystemColor::gray}},
        {"|secrets", {"key", SystemColor::gray}},
        {"|resourcequotas", {"chart.pie", SystemColor::gray}},
        {"|limitranges", {"ruler", SystemColor::gray}},
        {"autoscaling|horizontalpodautoscalers", {"arrow.up.arrow.down", SystemColor::gray}},
        {"policy|poddisruptionbudgets", {"checkerboard.shield", SystemColor::gray}},
        {"|serviceaccounts", {"person.badge.key", SystemColor::red}},
        {"rbac.authorization.k8s.io|roles", {"lock.shield", SystemColor::red}},
        {"rbac.authorization.k8s.io|rolebindings", {"link", SystemColor::red}},
        {"rbac.authorization.k8s.io|clusterroles", {"lock.shield.fill", SystemColor::red}},
        {"rbac.authorization.k8s.io|clusterrolebindings", {"link.circle", SystemColor::red}},
        {"|nodes", {"server.rack", SystemColor::green}},
        {"|namespaces", {"folder", SystemColor::green}},
        {"|events", {"bell", SystemColor::green}},
        {"apiextensions.k8s.io|customresourcedefinitions", {"puzzlepiece.extension", SystemColor::green}},
        {"coordination.k8s.io|leases", {"timer", SystemColor::secondary}},
    };
    return table;
}

} // namespace

KindAppearance kindAppearance(std::string_view group, std::string_view resource)
{
    // "apps" and "deployments" give "apps|deployments"; an empty group and "pods" give "|pods".
    // The bar must stay even then, or core kinds would miss. The match is exact, including case.
    std::string key(group);
    key += '|';
    key += resource;
    const Table& table = kindTable();
    if (const auto found = table.find(key); found != table.end())
        return found->second;
    // Tested only after the table missed, so a listed kind keeps its own symbol whatever this says
    // of its group.
    if (client::ResourceNavigator::isBuiltInGroup(group))
        return {"square.grid.2x2", SystemColor::secondary};
    return {"puzzlepiece", SystemColor::indigo};
}

KindAppearance kindAppearance(const client::ResourceKind& kind)
{
    return kindAppearance(kind.group, kind.resource);
}

} // namespace dorvane::components
