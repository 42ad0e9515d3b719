// Field selectors: "field=value", "field==value" and "field!=value" joined by ",", on the fields the
// server supports for each resource.
#pragma once

#include "tests/support/LabelSelector.h"

#include <boost/json/object.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kubetest {

class FieldSelector {
public:
    // Throws SelectorError for bad syntax or a field the resource does not support.
    static FieldSelector parse(std::string_view text, const std::string& group, const std::string& resource);

    bool empty() const { return terms_.empty(); }
    bool matches(const boost::json::object& object) const;

private:
    struct Term {
        std::string field;
        bool negated;
        std::string value;
    };
    std::vector<Term> terms_;
};

}  // namespace kubetest
