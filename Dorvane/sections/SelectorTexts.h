// The label-selector query text of a selector and the display text of an int-or-string value.
#pragma once

#include "Platform/kube/models/DecodingError.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dorvane::sections {

/// meta/v1 LabelSelector.
struct LabelSelector {
    struct Requirement {
        std::string key;
        std::string op; // "operator"
        std::vector<std::string> values;
        friend bool operator==(const Requirement&, const Requirement&) = default;
    };
    std::map<std::string, std::string> matchLabels;
    std::vector<Requirement> matchExpressions;

    friend bool operator==(const LabelSelector&, const LabelSelector&) = default;
    /// Throws DecodingError for a member of the wrong type.
    static LabelSelector fromJSON(const boost::json::value& value, const std::string& path = {});
};

/// An integer or a text (a target port, a rolling-update surge).
struct IntOrString {
    std::variant<std::int64_t, std::string> value;
    /// Throws DecodingError unless the value is a whole number or a string.
    static IntOrString fromJSON(const boost::json::value& value, const std::string& path = {});
};

/// Match labels by key as "k=v", then In, NotIn, Exists and DoesNotExist requirements in their order
/// ("k in (a,b)", "k notin (a)", "k", "!k"), joined with ","; other operators are dropped. None when
/// there is no selector or nothing is left.
std::optional<std::string> labelSelectorString(const std::optional<LabelSelector>& selector);

/// The JSON text of the value without its surrounding quotes: 8080, 25%.
std::string intOrStringText(const IntOrString& value);

} // namespace dorvane::sections
