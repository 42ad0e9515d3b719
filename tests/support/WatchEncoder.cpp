#include "tests/support/WatchEncoder.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest {

WatchEncoder::WatchEncoder(const WatchPlan& plan) : plan_(plan), converter_(plan.type) {}

bool WatchEncoder::selects(const boost::json::object& object) const {
    return plan_.labels.matches(json::findObject(object, "metadata.labels")) && plan_.fields.matches(object);
}

std::string WatchEncoder::event(const char* type, const boost::json::object& object) {
    std::string encoded;
    switch (plan_.format.kind) {
    case OutputFormat::Kind::table: {
        boost::json::object meta;
        meta["resourceVersion"] = json::text(object, "metadata.resourceVersion");
        const boost::json::object* rows[] = {&object};
        // Only the first event of a stream carries the column definitions.
        encoded = converter_.tableText(rows, meta, plan_.format, first_, Clock::now());
        first_ = false;
        break;
    }
    case OutputFormat::Kind::metadata:
        TableConverter::appendPartialMetadata(encoded, object, plan_.format.version);
        break;
    default:
        encoded = json::write(plan_.view ? plan_.view(object) : object);
        break;
    }
    return std::string("{\"type\":\"") + type + "\",\"object\":" + encoded + "}\n";
}

std::optional<std::string> WatchEncoder::change(const Change& c) {
    bool now = c.object && selects(*c.object);
    bool before = c.previous && selects(*c.previous);
    switch (c.type) {
    case ChangeType::added:
        if (now) return event("ADDED", *c.object);
        break;
    case ChangeType::modified:
        if (now && before) return event("MODIFIED", *c.object);
        if (now) return event("ADDED", *c.object);
        if (before) return event("DELETED", *c.object);
        break;
    case ChangeType::deleted:
        if (now || before) return event("DELETED", *c.object);
        break;
    }
    return std::nullopt;
}

std::string WatchEncoder::added(const boost::json::object& object) { return event("ADDED", object); }

std::string WatchEncoder::bookmark(std::uint64_t resourceVersion, bool initialEventsEnd) {
    boost::json::object metadata;
    metadata["resourceVersion"] = std::to_string(resourceVersion);
    if (initialEventsEnd) {
        boost::json::object annotations;
        annotations["k8s.io/initial-events-end"] = "true";
        metadata["annotations"] = annotations;
    }
    boost::json::object object;
    switch (plan_.format.kind) {
    case OutputFormat::Kind::table:
        object["kind"] = "Table";
        object["apiVersion"] = "meta.k8s.io/" + plan_.format.version;
        break;
    case OutputFormat::Kind::metadata:
        object["kind"] = "PartialObjectMetadata";
        object["apiVersion"] = "meta.k8s.io/" + plan_.format.version;
        break;
    default:
        object["kind"] = plan_.type.kind;
        object["apiVersion"] = plan_.type.apiVersion();
        break;
    }
    object["metadata"] = metadata;
    return "{\"type\":\"BOOKMARK\",\"object\":" + json::write(object) + "}\n";
}

std::string WatchEncoder::error(const boost::json::object& status) {
    return "{\"type\":\"ERROR\",\"object\":" + json::write(status) + "}\n";
}

}  // namespace kubetest
