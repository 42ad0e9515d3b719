/*
 * Reduces a pod to what opening a shell needs, turning absent metadata into empty strings.
 */
#include "Dorvane/exec/ExecPodTarget.h"

namespace dorvane::exec {

ExecPodTarget ExecPodTarget::of(const kube::Pod& pod, const std::optional<std::string>& selectionNamespace)
{
    ExecPodTarget target;
    if (pod.spec)
        for (const auto& container : pod.spec->containers)
            target.containers.push_back(container.name);
    if (pod.metadata) {
        target.podName = pod.metadata->name.value_or("");
        target.namespaceName = pod.metadata->namespaceName.value_or("");
    }
    // An empty selection namespace counts as none: over a pod in "web", "" keeps "web" and "ops"
    // gives "ops".
    if (selectionNamespace && !selectionNamespace->empty())
        target.namespaceName = *selectionNamespace;
    return target;
}

} // namespace dorvane::exec
