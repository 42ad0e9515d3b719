// Per-user access rules, judged as RBAC judges them, with the server's 403 texts and the answers of
// SelfSubjectRulesReview and SelfSubjectAccessReview.
#pragma once

#include "tests/support/Authenticator.h"
#include "tests/support/TestApiServer.h"

#include <boost/json/object.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kubetest {

struct AccessAttributes {
    std::string verb;
    std::string group;
    std::string resource;
    std::string subresource;
    std::string name;
    std::string namespaceName;
};

class AccessControl {
public:
    void setRules(const std::string& user, std::vector<AccessRule> rules);
    bool allowed(const UserInfo& user, const AccessAttributes& attributes) const;

    // `pods "web" is forbidden: User "jane" cannot get resource "pods" in API group "" in the namespace "a"`.
    static std::string forbiddenMessage(const UserInfo& user, const AccessAttributes& attributes);
    boost::json::object rulesReviewStatus(const UserInfo& user, const std::string& namespaceName) const;
    boost::json::object accessReviewStatus(const UserInfo& user, const boost::json::object& spec) const;

private:
    bool unrestricted(const UserInfo& user) const;
    std::vector<AccessRule> rulesOf(const UserInfo& user) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<AccessRule>> rules_;
};

}  // namespace kubetest
