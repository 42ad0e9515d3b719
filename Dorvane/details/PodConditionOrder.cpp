#include "Dorvane/details/PodConditionOrder.h"

#include "Dorvane/details/ConditionResource.h"

#include <algorithm>

namespace dorvane::details {

bool isPodConditionProblem(const kube::PodCondition& condition)
{
    if (condition.type == "DisruptionTarget")
        return condition.status == "True";
    return ConditionResource::pod().isProblem(condition.type, condition.status) == true;
}

bool conditionSortsFirst(const kube::PodCondition& a, const kube::PodCondition& b)
{
    const bool aIsProblem = isPodConditionProblem(a);
    if (aIsProblem != isPodConditionProblem(b))
        return aIsProblem;
    return a.lastTransitionTime > b.lastTransitionTime;
}

std::vector<kube::PodCondition> sortedPodConditions(std::vector<kube::PodCondition> conditions)
{
    std::stable_sort(conditions.begin(), conditions.end(), conditionSortsFirst);
    return conditions;
}

} // namespace dorvane::details
