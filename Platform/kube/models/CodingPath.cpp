#include "Platform/kube/models/CodingPath.h"

namespace dorvane::kube::json {

std::string CodingPath::text() const
{
    if (!parent_)
        return std::string(key_);
    std::string head = parent_->text();
    if (isIndex_)
        return head + "[" + std::to_string(index_) + "]";
    return head.empty() ? std::string(key_) : head + "." + std::string(key_);
}

} // namespace dorvane::kube::json
