#include "tests/support/ReadHandler.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/TableConverter.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::object;

std::optional<std::uint64_t> parseVersion(const std::string& text, const char* field) {
    if (text.empty()) return std::nullopt;
    if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
        throw ApiError::badRequest(std::string(field) + ": Invalid value: \"" + text +
                                   "\": strconv.ParseUint: parsing \"" + text + "\": invalid syntax");
    return std::stoull(text);
}

std::string continueToken(std::uint64_t version, const std::string& key) {
    object token;
    token["v"] = "meta.k8s.io/v1";
    token["rv"] = version;
    token["start"] = key + std::string(1, '\0');
    return json::base64(boost::json::serialize(token));
}

struct ContinuePoint {
    std::uint64_t version;
    std::string key;
};

ContinuePoint parseContinue(const std::string& token) {
    auto bad = [] { return ApiError::badRequest("continue key is not valid: incorrect encoded start resourceVersion (version meta.k8s.io/v1)"); };
    auto decoded = json::unbase64(token);
    if (!decoded) throw bad();
    boost::system::error_code ec;
    auto parsed = boost::json::parse(*decoded, ec);
    if (ec || !parsed.is_object()) throw bad();
    auto rv = json::integer(parsed.as_object(), "rv");
    std::string start = json::text(parsed.as_object(), "start");
    if (!rv || *rv <= 0 || start.empty()) throw bad();
    if (start.back() == '\0') start.pop_back();
    return {static_cast<std::uint64_t>(*rv), start};
}

std::string bodyOf(const object& document) { return json::write(document); }

}  // namespace

OutputFormat withIncludeObject(OutputFormat format, const ApiRequest& request) {
    std::string include = request.param("includeObject");
    if (!include.empty() && include != "None" && include != "Metadata" && include != "Object")
        throw ApiError::badRequest("Unable to convert to Table as requested: includeObject: Invalid value: \"" + include +
                                   "\": must be 'Metadata', 'Object', 'None', or empty");
    if (format.kind == OutputFormat::Kind::table) format.includeObject = include.empty() ? "Metadata" : include;
    return format;
}

object ReadHandler::scaleOf(const ResourceType& type, const object& o) {
    object scale;
    scale["kind"] = "Scale";
    scale["apiVersion"] = "autoscaling/v1";
    object metadata;
    for (const char* key : {"name", "namespace", "uid", "resourceVersion", "creationTimestamp"})
        if (const auto* v = json::find(o, std::string("metadata.") + key)) metadata[key] = *v;
    scale["metadata"] = metadata;
    object spec;
    spec["replicas"] = json::integer(o, "spec.replicas").value_or(type.custom ? 0 : 1);
    scale["spec"] = spec;
    object status;
    status["replicas"] = json::integer(o, "status.replicas").value_or(0);
    std::string selector = formatSelector(json::findObject(o, "spec.selector"), false);
    if (!selector.empty()) status["selector"] = selector;
    scale["status"] = status;
    return scale;
}

ApiResponse ReadHandler::get(const ResourceTarget& target, const OutputFormat& format) {
    ObjectPtr found;
    {
        ObjectStore::Transaction tx(state_.store);
        found = tx.get(target.type.id(), target.namespaceName, target.name);
    }
    if (!found) throw ApiError::notFound(target.type, target.name);
    ApiResponse response;
    if (target.subresource == "scale") {
        response.body = bodyOf(scaleOf(target.type, *found));
        return response;
    }
    response.contentType = format.contentType();
    if (format.kind == OutputFormat::Kind::table) {
        TableConverter converter(target.type);
        object meta;
        meta["resourceVersion"] = json::text(*found, "metadata.resourceVersion");
        const object* rows[] = {found.get()};
        response.body = converter.tableText(rows, meta, format, true, Clock::now());
    } else if (format.kind == OutputFormat::Kind::metadata) {
        TableConverter::appendPartialMetadata(response.body, *found, format.version);
    } else {
        response.body = json::write(*found);
    }
    return response;
}

ApiResponse ReadHandler::list(const ResourceTarget& target, const ApiRequest& request, const OutputFormat& format) {
    LabelSelector labels;
    FieldSelector fields;
    try {
        labels = LabelSelector::parse(request.param("labelSelector"));
        fields = FieldSelector::parse(request.param("fieldSelector"), target.type.group, target.type.resource);
    } catch (const SelectorError& error) {
        throw ApiError::badRequest(error.what());
    }
    std::size_t limit = 0;
    if (auto text = request.param("limit"); !text.empty()) {
        if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
            throw ApiError::badRequest("limit: Invalid value: \"" + text + "\": strconv.ParseInt: parsing \"" + text +
                                       "\": invalid syntax");
        limit = static_cast<std::size_t>(std::stoll(text));
    }
    parseVersion(request.param("resourceVersion"), "resourceVersion");

    std::optional<ContinuePoint> from;
    if (auto token = request.param("continue"); !token.empty()) from = parseContinue(token);

    std::vector<ObjectPtr> items;
    std::uint64_t version;
    std::string nextKey;
    std::size_t remaining = 0;
    bool more = false;
    bool filtered = !labels.empty() || !fields.empty();
    {
        ObjectStore::Transaction tx(state_.store);
        if (from && from->version < tx.compactedVersion())
            throw ApiError::gone(
                "The provided continue parameter is too old to display a consistent list result. You can start a new "
                "list without the continue parameter, or use the continue token in this response to retrieve the "
                "remainder of the results. Continuing with the provided token results in an inconsistent list - "
                "objects that were created, modified, or deleted between the time the first chunk was returned and "
                "now may show up in the list.");
        version = from ? from->version : tx.resourceVersion();
        // Visited in place up to the first object past the page: a page costs its own size, and the
        // count of the rest comes from the store's ranks.
        tx.visit(target.type.id(), target.namespaceName, from ? from->key : std::string(), [&](const ObjectPtr& item) {
            if (filtered && (!labels.matches(json::findObject(*item, "metadata.labels")) || !fields.matches(*item)))
                return true;
            if (limit > 0 && items.size() == limit) {
                more = true;
                return false;
            }
            items.push_back(item);
            return true;
        });
        if (more && !items.empty()) {
            nextKey = ObjectStore::keyOf(json::text(*items.back(), "metadata.namespace"), json::text(*items.back(), "metadata.name"));
            // A filtered list reports no remaining count.
            if (!filtered) remaining = tx.countAfter(target.type.id(), target.namespaceName, nextKey);
        }
    }

    object meta;
    meta["resourceVersion"] = std::to_string(version);
    if (more) {
        meta["continue"] = continueToken(version, nextKey);
        if (!filtered) meta["remainingItemCount"] = remaining;
    }
    ApiResponse response;
    response.contentType = format.contentType();
    if (format.kind == OutputFormat::Kind::table) {
        std::vector<const object*> rows;
        rows.reserve(items.size());
        for (const auto& item : items) rows.push_back(item.get());
        response.body = TableConverter(target.type).tableText(rows, meta, format, true, Clock::now());
        return response;
    }
    // Written item by item, like a Table: the stored objects are serialised where they are, not copied.
    bool metadataOnly = format.kind == OutputFormat::Kind::metadata;
    std::string& out = response.body;
    out.reserve(1024 + items.size() * (metadataOnly ? 512 : 2048));
    out += R"({"kind":)";
    json::appendString(out, metadataOnly ? "PartialObjectMetadataList" : target.type.kind + "List");
    out += R"(,"apiVersion":)";
    json::appendString(out, metadataOnly ? "meta.k8s.io/" + format.version : target.type.apiVersion());
    out += R"(,"metadata":)";
    json::append(out, meta);
    out += R"(,"items":[)";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        if (metadataOnly) TableConverter::appendPartialMetadata(out, *items[i], format.version);
        else if (target.type.custom) json::append(out, *items[i]);
        else shape::appendWithoutKind(out, *items[i]);
    }
    out += "]}";
    return response;
}

ApiResponse ReadHandler::watch(const ResourceTarget& target, const ApiRequest& request, const OutputFormat& format) {
    WatchPlan plan;
    plan.type = target.type;
    plan.namespaceName = target.namespaceName;
    try {
        plan.labels = LabelSelector::parse(request.param("labelSelector"));
        plan.fields = FieldSelector::parse(request.param("fieldSelector"), target.type.group, target.type.resource);
    } catch (const SelectorError& error) {
        throw ApiError::badRequest(error.what());
    }
    auto version = parseVersion(request.param("resourceVersion"), "resourceVersion");
    if (version && *version != 0) plan.fromVersion = version;
    plan.bookmarks = request.flag("allowWatchBookmarks");
    if (request.flag("sendInitialEvents")) {
        if (request.param("resourceVersionMatch") != "NotOlderThan")
            throw ApiError(422, "Invalid",
                           "ListOptions.meta.k8s.io \"\" is invalid: resourceVersionMatch: Forbidden: sendInitialEvents "
                           "requires setting resourceVersionMatch to NotOlderThan");
        plan.fromVersion.reset();
        plan.initialEventsEnd = plan.bookmarks;
    }
    if (auto timeout = request.param("timeoutSeconds"); !timeout.empty()) {
        if (timeout.find_first_not_of("0123456789") != std::string::npos || timeout.size() > 9)
            throw ApiError::badRequest("timeoutSeconds: Invalid value: \"" + timeout + "\": invalid syntax");
        plan.timeout = std::chrono::seconds(std::stol(timeout));
    }
    plan.format = format;
    ApiResponse response;
    response.contentType = format.contentType();
    response.watch = std::move(plan);
    return response;
}

}  // namespace kubetest
