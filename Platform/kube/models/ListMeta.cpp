/*
 * Decodes a list's metadata; a key that is missing or null leaves its field absent.
 */
#include "Platform/kube/models/ListMeta.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

ListMeta ListMeta::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    // Filled by position, so this order must follow the member declarations in ListMeta.
    return {fields.optionalString("resourceVersion"), fields.optionalString("continue"),
            fields.optionalInt64("remainingItemCount")};
}

} // namespace dorvane::kube
