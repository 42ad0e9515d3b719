/*
 * Decodes a namespace from JSON and lifts spec.finalizers and status.phase out of their nested
 * objects into the result.
 */
#include "Platform/kube/models/Namespace.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

Namespace Namespace::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Namespace result;
    result.apiVersion = fields.optionalString("apiVersion");
    result.kind = fields.optionalString("kind");
    result.metadata = fields.object<ObjectMeta>("metadata");
    // A missing or null spec leaves finalizers empty, the same result as a spec without them; a
    // spec that is not an object throws.
    if (const auto* spec = fields.find("spec"))
        result.finalizers = json::Fields(*spec, fields.pathOf("spec")).stringArray("finalizers");
    if (const auto* status = fields.find("status"))
        result.phase = json::Fields(*status, fields.pathOf("status")).optionalString("phase");
    return result;
}

} // namespace dorvane::kube
