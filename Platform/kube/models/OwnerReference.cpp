/*
 * Decodes one owner reference, throwing if any of its identifying texts is missing or null.
 */
#include "Platform/kube/models/OwnerReference.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

OwnerReference OwnerReference::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    // Filled by position: swapping two of the adjacent strings would still compile.
    return {fields.requiredString("apiVersion"), fields.requiredString("kind"), fields.requiredString("name"),
            fields.requiredString("uid"), fields.optionalBool("controller"), fields.optionalBool("blockOwnerDeletion")};
}

} // namespace dorvane::kube
