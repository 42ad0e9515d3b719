/*
 * Decodes the metadata shared by namespaces and pods. Missing or null keys leave fields absent or
 * containers empty, but a value of the wrong type throws and so fails the enclosing object too.
 */
#include "Platform/kube/models/ObjectMeta.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

ObjectMeta ObjectMeta::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    ObjectMeta meta;
    meta.name = fields.optionalString("name");
    meta.generateName = fields.optionalString("generateName");
    meta.namespaceName = fields.optionalString("namespace");
    meta.uid = fields.optionalString("uid");
    meta.resourceVersion = fields.optionalString("resourceVersion");
    meta.generation = fields.optionalInt64("generation");
    // Text that is not an ISO8601 date throws here instead of leaving the field absent.
    meta.creationTimestamp = fields.optionalDate("creationTimestamp");
    meta.deletionTimestamp = fields.optionalDate("deletionTimestamp");
    meta.deletionGracePeriodSeconds = fields.optionalInt64("deletionGracePeriodSeconds");
    meta.labels = fields.stringMap("labels");
    meta.annotations = fields.stringMap("annotations");
    // The list may be missing, but each entry in it must carry the texts OwnerReference requires.
    meta.ownerReferences = fields.array<OwnerReference>("ownerReferences");
    meta.finalizers = fields.stringArray("finalizers");
    return meta;
}

} // namespace dorvane::kube
