#include "tests/support/EventsView.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/WriteHandler.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::object;
using boost::json::value;

// Core member and events.k8s.io member of the same field, in the order the v1 Event declares them.
struct Renamed {
    const char* core;
    const char* event;
};
constexpr Renamed fields[] = {
    {"metadata", "metadata"},
    {"eventTime", "eventTime"},
    {"series", "series"},
    {"reportingComponent", "reportingController"},
    {"reportingInstance", "reportingInstance"},
    {"action", "action"},
    {"reason", "reason"},
    {"involvedObject", "regarding"},
    {"related", "related"},
    {"message", "note"},
    {"type", "type"},
    {"source", "deprecatedSource"},
    {"firstTimestamp", "deprecatedFirstTimestamp"},
    {"lastTimestamp", "deprecatedLastTimestamp"},
    {"count", "deprecatedCount"},
};

bool empty(const value& v) {
    return v.is_null() || (v.is_string() && v.as_string().empty()) || (v.is_object() && v.as_object().empty());
}

// The view names its resource "events.events.k8s.io" where the core one says "events".
ApiError renamed(const ApiError& error, const ResourceType& view) {
    auto status = error.status();
    std::string message = json::text(status, "message");
    if (message.rfind("events ", 0) == 0) message = view.qualified() + message.substr(6);
    std::optional<object> details;
    if (const auto* d = status.if_contains("details"); d && d->is_object()) {
        details = d->as_object();
        if (details->contains("kind")) (*details)["group"] = view.group;
    }
    return ApiError(error.code(), error.reason(), message, details);
}

}  // namespace

object EventsView::fromCore(const object& core) {
    object out;
    out["kind"] = "Event";
    out["apiVersion"] = "events.k8s.io/v1";
    for (const auto& field : fields) {
        const auto* member = core.if_contains(field.core);
        if (member && !empty(*member)) out[field.event] = *member;
        else if (std::string(field.event) == "eventTime") out["eventTime"] = nullptr;
    }
    return out;
}

object EventsView::toCore(const object& event) {
    object out;
    out["kind"] = "Event";
    out["apiVersion"] = "v1";
    for (const auto& field : fields)
        if (const auto* member = event.if_contains(field.event); member && !empty(*member)) out[field.core] = *member;
    return out;
}

ApiResponse EventsView::answer(ServerState& state, const ResourceTarget& target, const std::string& verb,
                               const ApiRequest& request, const CoreHandler& core) {
    ResourceTarget inner = target;
    inner.type = *state.registry.find("", "v1", "events");
    ApiRequest forwarded = request;
    auto forwardObject = [&](const object& event) {
        forwarded.body = json::write(toCore(event));
        forwarded.headers["content-type"] = "application/json";
    };
    try {
        if (verb == "create" || verb == "update") {
            forwardObject(WriteHandler::decodeBody(request, &target.type));
        } else if (verb == "patch") {
            // The patch speaks of the view's fields: it applies to the view of the stored Event, and the
            // outcome replaces it.
            std::string media = request.header("content-type");
            media = media.substr(0, media.find(';'));
            if (media == "application/apply-patch+yaml") throw ApiError::unsupportedMediaType(true);
            ApiRequest read = request;
            read.method = "GET";
            read.headers["accept"] = "application/json";
            auto current = core(inner, "get", read);
            value original = fromCore(boost::json::parse(current.body).as_object());
            boost::system::error_code ec;
            value patchDocument = boost::json::parse(request.body, ec);
            if (ec) throw ApiError::badRequest("error decoding patch: " + ec.message());
            forwarded.method = "PUT";
            forwardObject(WriteHandler::applyPatch(original, patchDocument, media));
        }
        ApiResponse response = core(inner, verb == "patch" ? "update" : verb, forwarded);
        if (response.watch) {
            // The watch follows the core Events it stores; only what it writes is the view's.
            response.watch->view = &EventsView::fromCore;
            return response;
        }
        if (response.status >= 300 || response.contentType != "application/json" || response.body.empty()) return response;
        object document = boost::json::parse(response.body).as_object();
        if (json::text(document, "kind") == "Event") {
            response.body = json::write(fromCore(document));
        } else if (json::text(document, "kind") == "EventList") {
            document["apiVersion"] = target.type.apiVersion();
            if (auto* items = document.if_contains("items"); items && items->is_array())
                for (auto& item : items->as_array()) {
                    object converted = fromCore(item.as_object());
                    converted.erase("kind");
                    converted.erase("apiVersion");
                    item = std::move(converted);
                }
            response.body = json::write(document);
        }
        return response;
    } catch (const ApiError& error) {
        throw renamed(error, target.type);
    }
}

}  // namespace kubetest
