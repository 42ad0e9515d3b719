/*
 * Decides whether one pod may be evicted and, if so, removes it. evict checks the body, then
 * within one store transaction finds the budgets whose selector matches the pod, counts the
 * matching pods and the ready ones among them, and compares that with the number the budget asks
 * for. A refusal leaves as a thrown ApiError before anything is deleted. The evictions lock spans
 * both the count and the removal, so evictions are decided one after another.
 */
#include "tests/support/subresources/EvictionHandler.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/WriteHandler.h"

#include <boost/json.hpp>

#include <cmath>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// A pod being deleted counts as not ready even while its Ready condition is still True, and so
// does a pod with no Ready condition.
bool ready(const object& pod) {
    if (json::find(pod, "metadata.deletionTimestamp")) return false;
    if (const auto* conditions = json::findArray(pod, "status.conditions"))
        for (const auto& c : *conditions)
            if (c.is_object() && json::text(c.as_object(), "type") == "Ready")
                return json::text(c.as_object(), "status") == "True";
    return false;
}

// An int-or-percent of `total`, rounded up as the disruption controller rounds.
std::optional<long long> scaled(const value* amount, long long total) {
    if (!amount) return std::nullopt;
    if (amount->is_int64()) return amount->as_int64();
    if (amount->is_string()) {
        std::string text(amount->as_string());
        if (!text.empty() && text.back() == '%') {
            try {
                double percent = std::stod(text.substr(0, text.size() - 1));
                // With 5 pods, 25% is 1.25 and becomes 2, while 40% is exactly 2 and stays 2.
                return static_cast<long long>(std::ceil(percent * static_cast<double>(total) / 100.0));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        try {
            // A string without a percent sign is a plain count, so "3" means 3. Text that does not
            // start with a number makes stoll throw and counts as no amount.
            return std::stoll(text);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ApiError budgetRefusal(const std::string& name, long long desired, long long current) {
    object cause;
    cause["reason"] = "DisruptionBudget";
    cause["message"] = "The disruption budget " + name + " needs " + std::to_string(desired) + " healthy pods and has " +
                       std::to_string(current) + " currently";
    object details;
    details["causes"] = array{cause};
    return ApiError(429, "TooManyRequests", "Cannot evict pod as it would violate the pod's disruption budget.", details);
}

}  // namespace

// The conditions are joined by "and": the first that fails ends the check, and a selector with
// neither part picks every object, even one without labels.
bool EvictionHandler::selects(const object& selector, const object* labels) {
    auto label = [&](const std::string& key) -> const value* { return labels ? labels->if_contains(key) : nullptr; };
    if (const auto* match = json::findObject(selector, "matchLabels"))
        for (const auto& [key, wanted] : *match) {
            const auto* have = label(key);
            if (!have || *have != wanted) return false;
        }
    if (const auto* expressions = json::findArray(selector, "matchExpressions"))
        for (const auto& e : *expressions) {
            if (!e.is_object()) return false;
            const auto& expression = e.as_object();
            std::string key = json::text(expression, "key");
            std::string op = json::text(expression, "operator");
            const auto* have = label(key);
            bool listed = false;
            if (const auto* values = json::findArray(expression, "values"))
                for (const auto& v : *values)
                    if (have && v == *have) listed = true;
            if (op == "In" && !listed) return false;
            // NotIn passes when the label is absent, since listed can become true only for a label
            // the object has.
            if (op == "NotIn" && listed) return false;
            if (op == "Exists" && !have) return false;
            if (op == "DoesNotExist" && have) return false;
        }
    return true;
}

ApiResponse EvictionHandler::evict(const ResourceTarget& target, const ApiRequest& request) {
    object body = WriteHandler::decodeBody(request);
    std::string apiVersion = json::text(body, "apiVersion");
    std::string kind = json::text(body, "kind");
    if ((!kind.empty() && kind != "Eviction") ||
        (!apiVersion.empty() && apiVersion != "policy/v1" && apiVersion != "policy/v1beta1"))
        throw ApiError::badRequest("the body of the request is not a policy/v1 Eviction");
    std::string bodyName = json::text(body, "metadata.name");
    if (!bodyName.empty() && bodyName != target.name) throw ApiError::badRequest("name in URL does not match name in Eviction object");

    // Held until the method returns, past the end of the transaction below. Otherwise two
    // evictions could both count 3 healthy pods where 2 are needed, and together leave 1.
    std::lock_guard evictions(state_.subresources.evictionMutex());
    {
        ObjectStore::Transaction tx(state_.store);
        auto pod = tx.get(target.type.id(), target.namespaceName, target.name);
        if (!pod) throw ApiError::notFound(target.type, target.name);
        std::string phase = json::text(*pod, "status.phase");
        // Terminating, finished and pending pods are evicted whatever the budgets say.
        bool ignoresBudgets = json::find(*pod, "metadata.deletionTimestamp") || phase == "Succeeded" || phase == "Failed" ||
                              phase == "Pending";
        std::vector<ObjectPtr> budgets;
        if (!ignoresBudgets)
            for (const auto& budget : tx.list(ResourceId{"policy", "poddisruptionbudgets"}, target.namespaceName)) {
                const auto* selector = json::findObject(*budget, "spec.selector");
                if (selector && selects(*selector, json::findObject(*pod, "metadata.labels"))) budgets.push_back(budget);
            }
        if (budgets.size() > 1)
            throw ApiError(500, "InternalError",
                           "This pod has more than one PodDisruptionBudget, which the eviction subresource does not support.");
        if (budgets.size() == 1) {
            const auto& budget = *budgets.front();
            long long expected = 0, healthy = 0;
            for (const auto& other : tx.list(target.type.id(), target.namespaceName)) {
                if (!selects(*json::findObject(budget, "spec.selector"), json::findObject(*other, "metadata.labels"))) continue;
                // Terminating pods still add to expected but not to healthy. With 4 pods, one of
                // them terminating and the rest ready, maxUnavailable 1 makes desired and healthy
                // both 3, so no ready pod may go.
                ++expected;
                if (ready(*other)) ++healthy;
            }
            long long desired = 0;
            // minAvailable wins when both amounts are present; with neither, desired stays 0 and
            // the budget refuses nothing.
            if (auto minimum = scaled(json::find(budget, "spec.minAvailable"), expected)) desired = *minimum;
            else if (auto maximum = scaled(json::find(budget, "spec.maxUnavailable"), expected)) desired = expected - *maximum;
            // A maxUnavailable above the pod count would make this negative: 5 out of 3 pods gives
            // -2, raised to 0.
            desired = std::max<long long>(0, desired);
            bool alwaysAllow = json::text(budget, "spec.unhealthyPodEvictionPolicy") == "AlwaysAllow";
            // Evicting a ready pod costs one healthy pod, so with desired 2 it takes 3 healthy
            // ones. A pod that is not ready takes nothing from the count, so 2 are enough, and
            // AlwaysAllow drops even that condition.
            bool allowed = ready(*pod) ? healthy - 1 >= desired : alwaysAllow || healthy >= desired;
            if (!allowed) throw budgetRefusal(json::text(budget, "metadata.name"), desired, healthy);
        }
    }

    // The Eviction itself must not reach the delete as its options, so a new request carries only
    // the nested deleteOptions, or an empty body when there are none.
    ApiRequest deletion;
    deletion.method = "DELETE";
    deletion.path = request.path;
    deletion.query = request.query;
    deletion.headers["content-type"] = "application/json";
    if (const auto* options = json::findObject(body, "deleteOptions")) deletion.body = json::write(*options);
    deletion.user = request.user;
    ResourceTarget pod = target;
    pod.subresource.clear();
    WriteHandler(state_).remove(pod, deletion);

    object status;
    status["kind"] = "Status";
    status["apiVersion"] = "v1";
    status["metadata"] = object();
    status["status"] = "Success";
    status["code"] = 201;
    ApiResponse response;
    response.status = 201;
    response.body = json::write(status);
    return response;
}

}  // namespace kubetest
