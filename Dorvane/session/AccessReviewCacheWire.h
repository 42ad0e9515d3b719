// The authorization v1 SelfSubjectRulesReview as the access review cache sends and reads it.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane {

/// One resource rule of a review answer. `resourceNames` is kept but never consulted.
struct ResourceRule {
    std::vector<std::string> verbs;
    std::optional<std::vector<std::string>> apiGroups;
    std::optional<std::vector<std::string>> resources;
    std::optional<std::vector<std::string>> resourceNames;

    friend bool operator==(const ResourceRule&, const ResourceRule&) = default;
};

struct SelfSubjectRulesReview {
    struct Spec {
        std::optional<std::string> namespaceName; // "namespace"
    };
    /// Non-resource rules and the evaluation error are not read.
    struct Status {
        std::vector<ResourceRule> resourceRules;
        bool incomplete = false;
    };

    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<Spec> spec;
    std::optional<Status> status;

    /// The request for one namespace: apiVersion, kind and spec only.
    static SelfSubjectRulesReview request(std::string namespaceName);

    /// A status needs "resourceRules" and "incomplete"; a rule needs "verbs" (DecodingError).
    static SelfSubjectRulesReview fromJSON(const boost::json::value& value);
    /// The request form: a status is never sent.
    boost::json::value toJSON() const;
};

} // namespace dorvane
