// What a shell needs of the selected pod: its containers (not init or ephemeral ones), in spec order,
// its name and its namespace. The namespace is the selection's own when it has one; a pod that names
// none, under a selection that names none, has no namespace, and no shell is opened for it.
#pragma once

#include "Platform/kube/models/Pod.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::exec {

struct ExecPodTarget {
    std::vector<std::string> containers;
    std::string namespaceName; // empty when unknown
    std::string podName;       // empty when the pod has no name

    static ExecPodTarget of(const kube::Pod& pod, const std::optional<std::string>& selectionNamespace);
};

} // namespace dorvane::exec
