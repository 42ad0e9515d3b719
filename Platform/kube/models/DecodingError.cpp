#include "Platform/kube/models/DecodingError.h"

namespace dorvane::kube {

namespace {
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

} // namespace dorvane::kube
