/*
 * Keeps the resource rules of each reviewed namespace and answers permission questions from them
 * without a network call. review posts one rules review, and its answer reaches the maps through
 * the two setters, which emit changed only for a real difference. allows then reads those maps, so
 * a namespace that was never reviewed stays undecided rather than denied.
 */
#include "Dorvane/session/AccessReviewCache.h"

#include "Dorvane/client/ExceptionText.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>

namespace dorvane {
namespace {

const log::Logger& accessLog()
{
    static const log::Logger logger = log::logger("access");
    return logger;
}

// "*" counts only as a whole element.
bool listCovers(const std::vector<std::string>& items, std::string_view value)
{
    return std::any_of(items.begin(), items.end(), [&](const std::string& item) { return item == "*" || item == value; });
}

// A list the rule did not carry covers nothing; it is not read as "*".
bool listCovers(const std::optional<std::vector<std::string>>& items, std::string_view value)
{
    return items && listCovers(*items, value);
}

} // namespace

// One rule has to cover all three parts by itself. For "patch" on deployments in group "apps",
// verbs ["*"], apiGroups ["apps"] and resources ["deployments"] give true, while two rules that
// each cover only a part do not add up.
std::optional<bool> AccessReviewCache::allows(std::string_view verb, const client::ResourceKind& kind,
                                              std::string_view namespaceName) const
{
    if (rulesByNamespace_.empty())
        return std::nullopt;
    auto found = rulesByNamespace_.find(namespaceName);
    if (found == rulesByNamespace_.end())
        return std::nullopt;
    // resourceNames is deliberately ignored: a rule for named objects counts for all of them.
    for (const ResourceRule& rule : found->second)
        if (listCovers(rule.verbs, verb) && listCovers(rule.apiGroups, kind.group) &&
            listCovers(rule.resources, kind.resource))
            return true;
    if (incompleteNamespaces_.contains(namespaceName))
        return std::nullopt;
    return false;
}

boost::asio::awaitable<void> AccessReviewCache::review(std::string namespaceName, client::DynamicClient client)
{
    // Taken before the request, so the check after it needs nothing from this object.
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    const std::string path(reviewPath);
    auto request = SelfSubjectRulesReview::request(namespaceName);
    std::optional<SelfSubjectRulesReview> answer;
    std::exception_ptr failure;
    try {
        answer = co_await client.postDecoded(path, std::move(request));
    } catch (...) {
        // A cancellation can end up here as an exception too, so it is held back rather than
        // logged at once.
        failure = std::current_exception();
    }
    // Checked before anything else: the owner may be gone once it has cancelled.
    if (async::isCancelled(cancellation))
        co_return;
    if (failure) {
        accessLog().error("rules review for " + namespaceName + " failed: " + client::exceptionText(failure));
        co_return;
    }
    if (!answer->status)
        co_return;

    const auto& status = *answer->status;
    const std::size_t ruleCount = status.resourceRules.size();
    // Edited as a copy, so the setter can compare old with new; a repeated review with the same
    // rules emits nothing.
    auto rules = rulesByNamespace_;
    rules.insert_or_assign(namespaceName, status.resourceRules);
    setRulesByNamespace(std::move(rules));
    if (status.incomplete && !incompleteNamespaces_.contains(namespaceName)) {
        auto incomplete = incompleteNamespaces_;
        incomplete.insert(namespaceName);
        setIncompleteNamespaces(std::move(incomplete));
    }
    accessLog().info("rules review for " + namespaceName + ": " + std::to_string(ruleCount) +
                     " rules, incomplete=" + (status.incomplete ? "true" : "false"));
}

void AccessReviewCache::setRulesByNamespace(RulesByNamespace rules)
{
    if (rules == rulesByNamespace_)
        return;
    rulesByNamespace_ = std::move(rules);
    changed();
}

void AccessReviewCache::setIncompleteNamespaces(NamespaceSet namespaces)
{
    if (namespaces == incompleteNamespaces_)
        return;
    incompleteNamespaces_ = std::move(namespaces);
    changed();
}

} // namespace dorvane
