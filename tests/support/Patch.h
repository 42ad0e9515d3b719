// The three patch kinds the server applies: JSON merge patch (RFC 7386), strategic merge patch (merge
// keys of the built-in kinds' lists, "$patch" directives) and JSON patch (RFC 6902).
#pragma once

#include <boost/json/value.hpp>

#include <stdexcept>
#include <string>

namespace kubetest {

class PatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

boost::json::value mergePatch(const boost::json::value& original, const boost::json::value& patch);
boost::json::value strategicMergePatch(const boost::json::value& original, const boost::json::value& patch);
// Throws PatchError when an operation is malformed, a path is missing or a "test" fails.
boost::json::value jsonPatch(const boost::json::value& original, const boost::json::value& operations);

}  // namespace kubetest
