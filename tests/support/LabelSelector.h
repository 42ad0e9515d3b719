// Label selectors in the API server's full syntax: "=", "==", "!=", "in", "notin", exists, "!", ">" and "<".
#pragma once

#include <boost/json/object.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kubetest {

class SelectorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LabelSelector {
public:
    // Throws SelectorError with the server's message when the text does not parse.
    static LabelSelector parse(std::string_view text);

    bool empty() const { return requirements_.empty(); }
    // `labels` is an object of string values (or null when the object has none).
    bool matches(const boost::json::object* labels) const;

    enum class Operator { equals, notEquals, in, notIn, exists, doesNotExist, greaterThan, lessThan };
    struct Requirement {
        std::string key;
        Operator op;
        std::vector<std::string> values;
    };
    const std::vector<Requirement>& requirements() const { return requirements_; }

private:
    std::vector<Requirement> requirements_;
};

}  // namespace kubetest
