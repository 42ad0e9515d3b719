/*
 * Builds the exception for a JSON mismatch, keeping path and description apart as well as joined
 * in what().
 */
#include "Dorvane/client/DecodingError.h"

namespace dorvane::client {

namespace {
// Path "a" and description "b" give "b (at a)"; an empty path, meaning the root, adds nothing.
std::string composed(const std::string& path, const std::string& debugDescription)
{
    return path.empty() ? debugDescription : debugDescription + " (at " + path + ")";
}
} // namespace

DecodingError::DecodingError(Kind kind, std::string path, std::string debugDescription)
    : std::runtime_error(composed(path, debugDescription)), kind_(kind), path_(std::move(path)),
      debugDescription_(std::move(debugDescription))
{
}

std::string DecodingError::description() const { return what(); }

} // namespace dorvane::client
