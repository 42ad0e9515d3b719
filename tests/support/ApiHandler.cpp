#include "tests/support/ApiHandler.h"

#include "tests/support/ApiError.h"
#include "tests/support/AuthenticationApi.h"
#include "tests/support/Discovery.h"
#include "tests/support/EventsView.h"
#include "tests/support/Impersonation.h"
#include "tests/support/Json.h"
#include "tests/support/OpenApi.h"
#include "tests/support/ReadHandler.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/WriteHandler.h"
#include "tests/support/serviceaccounts/TokenRequests.h"
#include "tests/support/subresources/MetricsApi.h"
#include "tests/support/subresources/SubresourceRouter.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) out.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

ApiResponse jsonResponse(const boost::json::object& document, const std::string& contentType = "application/json") {
    ApiResponse response;
    response.contentType = contentType;
    response.body = json::write(document);
    return response;
}

OutputFormat negotiated(const ApiRequest& request, bool discovery, bool single) {
    auto format = negotiate(request.header("accept"), discovery, single);
    if (!format) throw ApiError::notAcceptable();
    return *format;
}

ApiResponse errorResponse(const ApiError& error) {
    ApiResponse response;
    response.status = error.code();
    response.body = json::write(error.status());
    return response;
}

}  // namespace

ApiResponse ApiHandler::handle(const ApiRequest& request) {
    try {
        if (request.user.name.empty()) throw ApiError::unauthorized();
        if (!impersonates(request)) return route(request);
        ApiRequest impersonated = request;
        impersonated.user = effectiveUser(request, state_.access);
        return route(impersonated);
    } catch (const ApiError& error) {
        return errorResponse(error);
    }
}

ApiResponse ApiHandler::route(const ApiRequest& request) {
    const std::string& path = request.path;
    auto parts = segments(path);
    bool get = request.method == "GET" || request.method == "HEAD";
    if (auto answer = MetricsApi(state_).unavailable(path)) return *answer;
    if (auto answer = state_.hostileDiscovery.answer(request)) return *answer;
    if (parts.empty()) {
        if (!get) throw ApiError::methodNotAllowed();
        boost::json::object paths;
        paths["paths"] = boost::json::array{"/api", "/api/v1", "/apis", "/healthz", "/livez", "/readyz", "/version"};
        return jsonResponse(paths);
    }
    if (parts.size() == 1 && (parts[0] == "healthz" || parts[0] == "livez" || parts[0] == "readyz")) {
        ApiResponse response;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "ok";
        return response;
    }
    if (parts == std::vector<std::string>{".well-known", "openid-configuration"}) {
        if (!get) throw ApiError::methodNotAllowed();
        return jsonResponse(state_.tokens.openidConfiguration(state_.url));
    }
    if (parts == std::vector<std::string>{"openid", "v1", "jwks"}) {
        if (!get) throw ApiError::methodNotAllowed();
        return jsonResponse(state_.tokens.keySet(), "application/jwk-set+json");
    }
    if (parts.size() == 1 && parts[0] == "version") {
        if (!get) throw ApiError::methodNotAllowed();
        return jsonResponse(discovery::version());
    }
    if (parts.size() == 2 && parts[0] == "openapi" && parts[1] == "v2") {
        if (!get) throw ApiError::methodNotAllowed();
        return jsonResponse(openapi::v2(state_.registry));
    }
    if (parts[0] == "openapi" && parts.size() >= 2 && parts[1] == "v3") {
        if (!get) throw ApiError::methodNotAllowed();
        if (parts.size() == 2) return jsonResponse(openapi::root(state_.registry));
        std::string groupVersion;
        for (std::size_t i = 2; i < parts.size(); ++i) groupVersion += (i > 2 ? "/" : "") + parts[i];
        auto document = openapi::groupVersion(state_.registry, groupVersion);
        if (document.empty()) throw ApiError::notFoundPath();
        return jsonResponse(document);
    }
    if (parts[0] == "api") {
        if (parts.size() == 1) {
            if (!get) throw ApiError::methodNotAllowed();
            auto format = negotiated(request, true, true);
            if (format.kind == OutputFormat::Kind::discovery)
                return jsonResponse(discovery::aggregated(state_.registry, true, format.version), format.contentType());
            return jsonResponse(discovery::legacyCoreVersions(state_.hostPort));
        }
        if (parts[1] != "v1") throw ApiError::notFoundPath();
        if (parts.size() == 2) {
            if (!get) throw ApiError::methodNotAllowed();
            return jsonResponse(discovery::resourceList(state_.registry, "", "v1"));
        }
        return resource(request, "", "v1", {parts.begin() + 2, parts.end()});
    }
    if (parts[0] == "apis") {
        if (parts.size() == 1) {
            if (!get) throw ApiError::methodNotAllowed();
            auto format = negotiated(request, true, true);
            if (format.kind == OutputFormat::Kind::discovery)
                return jsonResponse(discovery::aggregated(state_.registry, false, format.version), format.contentType());
            return jsonResponse(discovery::legacyGroups(state_.registry));
        }
        if (parts.size() == 2) {
            auto group = discovery::legacyGroup(state_.registry, parts[1]);
            if (group.empty()) throw ApiError::notFoundPath();
            boost::json::object document;
            document["kind"] = "APIGroup";
            document["apiVersion"] = "v1";
            for (auto& [k, v] : group) document[k] = v;
            return jsonResponse(document);
        }
        auto versions = state_.registry.versions(parts[1]);
        if (std::find(versions.begin(), versions.end(), parts[2]) == versions.end()) throw ApiError::notFoundPath();
        if (parts.size() == 3) {
            if (!get) throw ApiError::methodNotAllowed();
            return jsonResponse(discovery::resourceList(state_.registry, parts[1], parts[2]));
        }
        return resource(request, parts[1], parts[2], {parts.begin() + 3, parts.end()});
    }
    throw ApiError::notFoundPath();
}

ApiResponse ApiHandler::resource(const ApiRequest& request, const std::string& group, const std::string& version,
                                 const std::vector<std::string>& rest) {
    ResourceTarget target;
    std::vector<std::string> tail = rest;
    if (tail.size() >= 3 && tail[0] == "namespaces") {
        auto inner = state_.registry.find(group, version, tail[2]);
        if (inner && inner->namespaced) {
            target.namespaceName = tail[1];
            tail.erase(tail.begin(), tail.begin() + 2);
        }
    }
    auto type = state_.registry.find(group, version, tail[0]);
    // Only a proxy continues past its subresource: the rest is the path it forwards.
    bool proxied = tail.size() > 3 && tail[2] == "proxy";
    if (!type || (tail.size() > 3 && !proxied)) throw ApiError::notFoundPath();
    target.type = *type;
    if (tail.size() >= 2) target.name = tail[1];
    if (tail.size() >= 3) target.subresource = tail[2];
    if (!target.subresource.empty() && !type->hasSubresource(target.subresource)) throw ApiError::notFoundPath();
    if (!type->namespaced && !target.namespaceName.empty()) throw ApiError::notFoundPath();
    if (type->namespaced && target.namespaceName.empty() && !target.name.empty()) throw ApiError::notFoundPath();

    const std::string& method = request.method;
    std::string verb;
    if (method == "GET" || method == "HEAD") verb = target.collection() ? (request.flag("watch") ? "watch" : "list") : "get";
    else if (method == "POST") verb = "create";
    else if (method == "PUT") verb = "update";
    else if (method == "PATCH") verb = "patch";
    else if (method == "DELETE") verb = target.collection() ? "deletecollection" : "delete";
    else throw ApiError::methodNotAllowed();
    bool streamed = SubresourceRouter::handles(target);
    if (streamed) verb = SubresourceRouter::verb(target, method);
    if (verb == "create" && !target.collection() && target.subresource != "eviction" && target.subresource != "token" &&
        !streamed)
        throw ApiError::methodNotAllowed();
    if ((verb == "update" || verb == "patch") && target.collection()) throw ApiError::methodNotAllowed();
    if (std::find(type->verbs.begin(), type->verbs.end(), verb) == type->verbs.end() && target.subresource.empty())
        throw ApiError::methodNotAllowed();

    AccessAttributes attributes{verb, group, type->resource, target.subresource, target.name, target.namespaceName};
    if (!state_.access.allowed(request.user, attributes)) {
        boost::json::object details;
        if (!target.name.empty()) details["name"] = target.name;
        if (!group.empty()) details["group"] = group;
        details["kind"] = target.subresource.empty() ? type->resource : type->resource + "/" + target.subresource;
        throw ApiError(403, "Forbidden", AccessControl::forbiddenMessage(request.user, attributes), details);
    }

    auto answer = [&] {
        if (group == "authorization.k8s.io") return review(request, *type);
        if (group == "authentication.k8s.io") return AuthenticationApi(state_).create(*type, request);
        if (group == "metrics.k8s.io") return MetricsApi(state_).answer(target, verb, request);
        if (streamed) return SubresourceRouter::answer(state_, target, request);
        if (EventsView::serves(*type))
            return EventsView::answer(state_, target, verb, request,
                                      [this](const ResourceTarget& core, const std::string& coreVerb, const ApiRequest& forwarded) {
                                          return dispatch(core, coreVerb, forwarded);
                                      });
        return dispatch(target, verb, request);
    };
    if (!group.empty() || type->resource != "componentstatuses") return answer();
    // A deprecated kind: every answer carries the server's warning, a refusal too.
    ApiResponse response;
    try {
        response = answer();
    } catch (const ApiError& error) {
        response = errorResponse(error);
    }
    response.headers.emplace_back("Warning", "299 - \"v1 ComponentStatus is deprecated in v1.19+\"");
    return response;
}

ApiResponse ApiHandler::dispatch(const ResourceTarget& target, const std::string& verb, const ApiRequest& request) {
    ReadHandler reads(state_);
    WriteHandler writes(state_);
    const bool stored = target.subresource.empty() || target.subresource == "status" || target.subresource == "scale" ||
                        target.subresource == "ephemeralcontainers";
    if (verb == "get") {
        if (!stored) throw ApiError::methodNotAllowed();
        return reads.get(target, withIncludeObject(negotiated(request, false, true), request));
    }
    if (verb == "list") return reads.list(target, request, withIncludeObject(negotiated(request, false, false), request));
    if (verb == "watch") return reads.watch(target, request, withIncludeObject(negotiated(request, false, true), request));
    // What a client writes of a workload's spec or scale, its controller acts on.
    bool workload = target.type.group == "apps" && (target.type.resource == "deployments" || target.type.resource == "replicasets") &&
                    (target.subresource.empty() || target.subresource == "scale") && request.param("dryRun").empty();
    auto told = [&](ApiResponse response) {
        if (workload && response.status < 300) {
            std::string name = target.name;
            boost::system::error_code ec;
            auto created = name.empty() ? boost::json::parse(response.body, ec) : boost::json::value();
            if (!ec && created.is_object()) name = json::text(created.as_object(), "metadata.name");
            if (!name.empty()) state_.workloadWritten(target.type.id(), target.namespaceName, name);
        }
        return response;
    };
    if (verb == "create") {
        if (target.subresource == "eviction") return writes.evict(target, request);
        if (target.subresource == "token") return requestToken(state_, target, request);
        return told(writes.create(target, request));
    }
    if (!stored) throw ApiError::methodNotAllowed();
    if (verb == "update") return told(writes.update(target, request));
    if (verb == "patch") return told(writes.patch(target, request));
    if (verb == "delete") return writes.remove(target, request);
    return writes.removeCollection(target, request);
}

ApiResponse ApiHandler::review(const ApiRequest& request, const ResourceType& type) {
    const std::string& resource = type.resource;
    boost::json::object body = WriteHandler::decodeBody(request, &type);
    const auto* spec = json::findObject(body, "spec");
    boost::json::object empty;
    boost::json::object document;
    document["kind"] = resource == "selfsubjectrulesreviews" ? "SelfSubjectRulesReview" : "SelfSubjectAccessReview";
    document["apiVersion"] = "authorization.k8s.io/v1";
    boost::json::object metadata;
    metadata["creationTimestamp"] = nullptr;
    document["metadata"] = metadata;
    document["spec"] = spec ? *spec : empty;
    if (resource == "selfsubjectrulesreviews")
        document["status"] = state_.access.rulesReviewStatus(request.user, spec ? json::text(*spec, "namespace") : "");
    else
        document["status"] = state_.access.accessReviewStatus(request.user, spec ? *spec : empty);
    ApiResponse response;
    response.status = 201;
    response.body = json::write(document);
    return response;
}

}  // namespace kubetest
