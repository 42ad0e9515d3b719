// Reads the spec of a SelfSubjectAccessReview or SelfSubjectRulesReview sent in the server's
// protobuf encoding ("k8s\0" envelope), as kubectl sends these two kinds.
#pragma once

#include <boost/json/object.hpp>

#include <optional>
#include <string_view>

namespace kubetest {

// The review's "spec" as JSON; nullopt when the bytes are not such a review.
std::optional<boost::json::object> reviewSpecFromProtobuf(std::string_view bytes, bool rulesReview);

}  // namespace kubetest
