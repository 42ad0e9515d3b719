// The pod overview's order of a pod's status conditions: problems first, then the newest
// transition first.
#pragma once

#include "Platform/kube/models/Pod.h"

#include <vector>

namespace dorvane::details {

/// "DisruptionTarget" is a problem exactly when "True"; every other type as the pod judgement says
/// (no verdict is not a problem).
bool isPodConditionProblem(const kube::PodCondition& condition);

/// Problems before the others, then the later transition first; false for equal keys.
bool conditionSortsFirst(const kube::PodCondition& a, const kube::PodCondition& b);

/// A copy sorted stably by conditionSortsFirst.
std::vector<kube::PodCondition> sortedPodConditions(std::vector<kube::PodCondition> conditions);

} // namespace dorvane::details
