/*
 * Converts the rules review between its JSON form and the C++ structs. request and toJSON build
 * the outgoing body, while fromJSON reads the answer and hands each resource rule to decodeRule. A
 * CodingPath is extended at each nested field, so that a decoding failure can tell where in the
 * document it arose.
 */
#include "Dorvane/session/AccessReviewCacheWire.h"

#include "Dorvane/client/JSONDecoding.h"

#include <boost/json/object.hpp>

namespace dorvane {
namespace {

using namespace client::json;

// A rule without verbs fails the whole decoding. The other three lists stay empty optionals when
// absent, which keeps a missing list apart from an empty one.
ResourceRule decodeRule(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    ResourceRule rule;
    rule.verbs = asStringArray(required(object, "verbs", path), CodingPath(path, "verbs"));
    rule.apiGroups = optionalStringArray(object, "apiGroups", path);
    rule.resources = optionalStringArray(object, "resources", path);
    rule.resourceNames = optionalStringArray(object, "resourceNames", path);
    return rule;
}

} // namespace

SelfSubjectRulesReview SelfSubjectRulesReview::request(std::string namespaceName)
{
    SelfSubjectRulesReview review;
    review.apiVersion = "authorization.k8s.io/v1";
    review.kind = "SelfSubjectRulesReview";
    review.spec = Spec{std::move(namespaceName)};
    return review;
}

SelfSubjectRulesReview SelfSubjectRulesReview::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    SelfSubjectRulesReview review;
    review.apiVersion = optionalString(object, "apiVersion", root);
    review.kind = optionalString(object, "kind", root);
    if (const auto* spec = optional(object, "spec")) {
        CodingPath here(root, "spec");
        review.spec = Spec{optionalString(asObject(*spec, here), "namespace", here)};
    }
    if (const auto* status = optional(object, "status")) {
        CodingPath here(root, "status");
        const auto& fields = asObject(*status, here);
        Status decoded;
        // The two required fields are read into a local first, so review.status is set only once
        // both have decoded.
        decoded.resourceRules = requiredArray(fields, "resourceRules", here, decodeRule);
        decoded.incomplete = requiredBool(fields, "incomplete", here);
        review.status = std::move(decoded);
    }
    return review;
}

// Absent fields are left out rather than written as null. For request("dev") the result holds
// apiVersion, kind and a spec of {"namespace": "dev"}.
boost::json::value SelfSubjectRulesReview::toJSON() const
{
    boost::json::object out;
    if (apiVersion)
        out["apiVersion"] = *apiVersion;
    if (kind)
        out["kind"] = *kind;
    if (spec) {
        boost::json::object fields;
        if (spec->namespaceName)
            fields["namespace"] = *spec->namespaceName;
        out["spec"] = std::move(fields);
    }
    return out;
}

} // namespace dorvane
