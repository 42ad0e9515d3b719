// Reads the first document of a YAML text as JSON, as the server does for "application/yaml" bodies.
#pragma once

#include <boost/json/value.hpp>

#include <stdexcept>
#include <string_view>

namespace kubetest {

class YamlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

boost::json::value parseYaml(std::string_view text);

}  // namespace kubetest
