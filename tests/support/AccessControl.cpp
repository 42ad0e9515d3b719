#include "tests/support/AccessControl.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

bool covers(const std::vector<std::string>& list, const std::string& value) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& item) { return item == "*" || item == value; });
}

bool resourceCovered(const std::vector<std::string>& resources, const std::string& resource, const std::string& sub) {
    std::string full = sub.empty() ? resource : resource + "/" + sub;
    return std::any_of(resources.begin(), resources.end(), [&](const std::string& item) {
        return item == "*" || item == full || (!sub.empty() && item == "*/" + sub) ||
               (!sub.empty() && item == resource + "/*");
    });
}

// Everyone may ask what they may do and who they are, as the server's default basic-user role allows.
const std::vector<AccessRule> selfReviewRules{
    {{"create"}, {"authentication.k8s.io"}, {"selfsubjectreviews"}, {}, {}},
    {{"create"}, {"authorization.k8s.io"}, {"selfsubjectaccessreviews", "selfsubjectrulesreviews"}, {}, {}},
};

boost::json::array array(const std::vector<std::string>& items) {
    boost::json::array out;
    for (const auto& item : items) out.emplace_back(item);
    return out;
}

boost::json::object resourceRule(const AccessRule& rule) {
    boost::json::object out;
    out["verbs"] = array(rule.verbs);
    out["apiGroups"] = array(rule.apiGroups);
    out["resources"] = array(rule.resources);
    if (!rule.resourceNames.empty()) out["resourceNames"] = array(rule.resourceNames);
    return out;
}

}  // namespace

void AccessControl::setRules(const std::string& user, std::vector<AccessRule> rules) {
    std::lock_guard lock(mutex_);
    rules_[user] = std::move(rules);
}

bool AccessControl::unrestricted(const UserInfo& user) const {
    if (std::find(user.groups.begin(), user.groups.end(), "system:masters") != user.groups.end()) return true;
    if (user.rulesOnly) return false;
    std::lock_guard lock(mutex_);
    return rules_.find(user.name) == rules_.end();
}

std::vector<AccessRule> AccessControl::rulesOf(const UserInfo& user) const {
    std::lock_guard lock(mutex_);
    auto found = rules_.find(user.name);
    std::vector<AccessRule> rules = selfReviewRules;
    if (found != rules_.end()) rules.insert(rules.end(), found->second.begin(), found->second.end());
    return rules;
}

bool AccessControl::allowed(const UserInfo& user, const AccessAttributes& a) const {
    if (unrestricted(user)) return true;
    for (const auto& rule : rulesOf(user)) {
        if (!covers(rule.verbs, a.verb) || !covers(rule.apiGroups, a.group) ||
            !resourceCovered(rule.resources, a.resource, a.subresource))
            continue;
        if (!rule.resourceNames.empty() && (a.name.empty() || !covers(rule.resourceNames, a.name))) continue;
        if (!rule.namespaces.empty() && (a.namespaceName.empty() || !covers(rule.namespaces, a.namespaceName))) continue;
        return true;
    }
    return false;
}

std::string AccessControl::forbiddenMessage(const UserInfo& user, const AccessAttributes& a) {
    std::string qualified = a.group.empty() ? a.resource : a.resource + "." + a.group;
    if (!a.subresource.empty()) qualified += "/" + a.subresource;
    std::string message = qualified;
    if (!a.name.empty()) message += " \"" + a.name + "\"";
    message += " is forbidden: User \"" + user.name + "\" cannot " + a.verb + " resource \"" + a.resource +
               (a.subresource.empty() ? "" : "/" + a.subresource) + "\" in API group \"" + a.group + "\"";
    message += a.namespaceName.empty() ? " at the cluster scope" : " in the namespace \"" + a.namespaceName + "\"";
    return message;
}

boost::json::object AccessControl::rulesReviewStatus(const UserInfo& user, const std::string& namespaceName) const {
    boost::json::array resourceRules;
    boost::json::array nonResourceRules;
    if (unrestricted(user)) {
        resourceRules.push_back(resourceRule(AccessRule{{"*"}, {"*"}, {"*"}, {}, {}}));
        boost::json::object all;
        all["verbs"] = boost::json::array{"*"};
        all["nonResourceURLs"] = boost::json::array{"*"};
        nonResourceRules.push_back(all);
    } else {
        for (const auto& rule : rulesOf(user)) {
            if (!rule.namespaces.empty() && !covers(rule.namespaces, namespaceName)) continue;
            resourceRules.push_back(resourceRule(rule));
        }
        boost::json::object discovery;
        discovery["verbs"] = boost::json::array{"get"};
        discovery["nonResourceURLs"] = boost::json::array{"/api", "/api/*", "/apis", "/apis/*", "/healthz", "/livez",
                                                          "/openapi", "/openapi/*", "/readyz", "/version", "/version/"};
        nonResourceRules.push_back(discovery);
    }
    boost::json::object status;
    status["resourceRules"] = std::move(resourceRules);
    status["nonResourceRules"] = std::move(nonResourceRules);
    status["incomplete"] = false;
    return status;
}

boost::json::object AccessControl::accessReviewStatus(const UserInfo& user, const boost::json::object& spec) const {
    bool allowedNow = true;
    if (const auto* attributes = json::findObject(spec, "resourceAttributes")) {
        AccessAttributes a{json::text(*attributes, "verb"),        json::text(*attributes, "group"),
                           json::text(*attributes, "resource"),    json::text(*attributes, "subresource"),
                           json::text(*attributes, "name"),        json::text(*attributes, "namespace")};
        allowedNow = allowed(user, a);
    } else if (json::findObject(spec, "nonResourceAttributes")) {
        allowedNow = unrestricted(user) || json::text(spec, "nonResourceAttributes.verb") == "get";
    }
    boost::json::object status;
    status["allowed"] = allowedNow;
    bool master = std::find(user.groups.begin(), user.groups.end(), "system:masters") != user.groups.end();
    if (allowedNow && master) status["reason"] = "RBAC: allowed by ClusterRoleBinding \"cluster-admin\" of ClusterRole \"cluster-admin\" to Group \"system:masters\"";
    return status;
}

}  // namespace kubetest
