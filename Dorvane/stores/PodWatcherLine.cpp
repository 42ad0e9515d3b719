// Decoding of one line of the pod watch.
#include "Dorvane/stores/PodWatcher.h"

#include "Platform/kube/models/DecodingError.h"
#include "Platform/kube/models/JsonFields.h"

#include <limits>

namespace dorvane {

PodWatchLine PodWatchLine::decodeLine(std::string_view text)
{
    using Kind = kube::DecodingError::Kind;
    const auto document = kube::json::parseDocument(text);
    const kube::json::Fields fields(document, {});

    PodWatchLine line;
    line.type = fields.requiredString("type");
    const auto* object = document.get_object().if_contains("object");
    if (!object)
        throw kube::DecodingError(Kind::keyNotFound, {}, "No value associated with key \"object\"");

    if (line.type == "ERROR") {
        auto status = kube::Status::fromJSON(*object, "object");
        if (status.code && (*status.code < std::numeric_limits<std::int32_t>::min() ||
                            *status.code > std::numeric_limits<std::int32_t>::max()))
            throw kube::DecodingError(Kind::dataCorrupted, "object.code",
                                      "Expected a whole number that fits in 32 bits");
        line.status = std::move(status);
    }

    if (object->is_object()) {
        if (const auto* metadata = object->get_object().if_contains("metadata"); metadata && metadata->is_object()) {
            const auto* version = metadata->get_object().if_contains("resourceVersion");
            if (version && version->is_string())
                line.resourceVersion = std::string(version->get_string());
        }
    }

    if (line.type == "ADDED" || line.type == "MODIFIED" || line.type == "DELETED")
        line.pod = std::make_shared<const kube::Pod>(kube::Pod::fromJSON(*object, "object"));
    return line;
}

} // namespace dorvane
