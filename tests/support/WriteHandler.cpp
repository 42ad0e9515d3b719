#include "tests/support/WriteHandler.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ManagedFields.h"
#include "tests/support/MistypedFields.h"
#include "tests/support/ObjectDefaults.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ObjectValidation.h"
#include "tests/support/Patch.h"
#include "tests/support/PriorityAdmission.h"
#include "tests/support/ReadHandler.h"
#include "tests/support/YamlDocument.h"
#include "tests/support/protobuf/ObjectDecoder.h"
#include "tests/support/protobuf/WireReader.h"
#include "tests/support/subresources/EphemeralContainers.h"
#include "tests/support/subresources/EvictionHandler.h"

#include <boost/json.hpp>

#include <random>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

std::string mediaType(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

value parseBody(const std::string& body, bool yaml) {
    if (yaml) {
        try {
            return parseYaml(body);
        } catch (const YamlError& error) {
            throw ApiError::badRequest(error.what());
        }
    }
    // Deeply nested objects are real (a CRD's schema); the API server's decoder allows 10000 levels.
    boost::json::parse_options options;
    options.max_depth = 10000;
    boost::system::error_code ec;
    value parsed = boost::json::parse(body, ec, {}, options);
    if (ec) throw ApiError::badRequest("the object provided is unrecognized (must be of type " + std::string("JSON") + "): " + ec.message());
    return parsed;
}

bool isDryRun(const ApiRequest& request, const object* options) {
    std::string dry = request.param("dryRun");
    if (!dry.empty() && dry != "All") throw ApiError::badRequest("dryRun: Unsupported value: \"" + dry + "\": supported values: \"All\"");
    if (dry == "All") return true;
    if (options)
        if (const auto* list = json::findArray(*options, "dryRun"))
            for (const auto& v : *list)
                if (v.is_string() && v.as_string() == "All") return true;
    return false;
}

std::string randomSuffix() {
    static const char alphabet[] = "bcdfghjklmnpqrstvwxz2456789";
    static thread_local std::mt19937 generator(std::random_device{}());
    std::string out;
    for (int i = 0; i < 5; ++i) out += alphabet[generator() % (sizeof alphabet - 1)];
    return out;
}

bool hasFinalizers(const object& o) {
    const auto* finalizers = json::findArray(o, "metadata.finalizers");
    return finalizers && !finalizers->empty();
}

bool isDeleting(const object& o) {
    const auto* stamp = json::find(o, "metadata.deletionTimestamp");
    return stamp && stamp->is_string();
}

// The namespace controller's last step: a namespace being deleted goes once nothing is left in it.
void finishNamespaceIfEmpty(ObjectStore::Transaction& tx, const ResourceRegistry& registry, const std::string& ns) {
    if (ns.empty()) return;
    const ResourceId namespaces{"", "namespaces"};
    auto found = tx.get(namespaces, "", ns);
    if (!found || !isDeleting(*found)) return;
    for (const auto& id : tx.resources()) {
        auto contained = registry.find(id);
        if (contained && contained->namespaced && !tx.list(id, ns).empty()) return;
    }
    tx.erase(namespaces, "", ns);
}

// The grace a pod's deletion gets: the request's, else the pod's own, else the default of 30 s.
std::int64_t gracePeriod(const ApiRequest& request, const object& options, const object& pod) {
    std::string asked = request.param("gracePeriodSeconds");
    if (!asked.empty() && asked.find_first_not_of("0123456789") == std::string::npos && asked.size() < 10) return std::stoll(asked);
    if (auto given = json::integer(options, "gracePeriodSeconds")) return std::max<std::int64_t>(0, *given);
    return json::integer(pod, "spec.terminationGracePeriodSeconds").value_or(30);
}

object successStatus(const ResourceType& type, const object& deleted) {
    object details;
    details["name"] = json::text(deleted, "metadata.name");
    if (!type.group.empty()) details["group"] = type.group;
    details["kind"] = type.resource;
    details["uid"] = json::text(deleted, "metadata.uid");
    object status;
    status["kind"] = "Status";
    status["apiVersion"] = "v1";
    status["metadata"] = object();
    status["status"] = "Success";
    status["details"] = details;
    return status;
}

// Kinds whose delete answers the deleted object rather than a Status.
bool returnsDeletedObject(const ResourceType& type) {
    return type.group.empty() && (type.resource == "pods" || type.resource == "namespaces" || type.resource == "services" ||
                                  type.resource == "persistentvolumeclaims" || type.resource == "persistentvolumes");
}

void markEstablished(object& definition) {
    auto& status = json::ensureObject(definition, "status");
    array conditions;
    for (const char* type : {"NamesAccepted", "Established"}) {
        object c;
        c["type"] = type;
        c["status"] = "True";
        c["lastTransitionTime"] = json::now();
        c["reason"] = type == std::string("Established") ? "InitialNamesAccepted" : "NoConflicts";
        c["message"] = type == std::string("Established") ? "the initial names have been accepted"
                                                           : "no conflicts found";
        conditions.push_back(c);
    }
    status["conditions"] = conditions;
    if (const auto* names = json::find(definition, "spec.names")) status["acceptedNames"] = *names;
    array storedVersions;
    if (const auto* versions = json::findArray(definition, "spec.versions"))
        for (const auto& v : *versions)
            if (v.is_object() && json::boolean(v.as_object(), "storage")) storedVersions.push_back(v.as_object().at("name"));
    status["storedVersions"] = storedVersions;
}

// Who makes a write: the fieldManager parameter, or the client's program name from its User-Agent.
std::string fieldManager(const ApiRequest& request) {
    std::string manager = request.param("fieldManager");
    if (!manager.empty()) return manager;
    std::string agent = request.header("user-agent");
    agent = agent.substr(0, agent.find('/'));
    return agent.empty() ? "unknown" : agent;
}

// Warnings for members the kind's schema does not declare; under fieldValidation=Strict they fail
// the request instead, as the server's strict decoder does.
void checkFields(const ResourceType& type, const object& o, const ApiRequest& request, ApiResponse& response) {
    std::string mode = request.param("fieldValidation");
    if (mode == "Ignore") return;
    auto unknown = unknownFields(type, o);
    if (unknown.empty()) return;
    std::string list;
    for (const auto& field : unknown) list += (list.empty() ? "" : ", ") + ("unknown field \"" + field + "\"");
    if (mode == "Strict")
        throw ApiError::badRequest(type.kind + " in version \"" + type.version + "\" cannot be handled as a " + type.kind +
                                   ": strict decoding error: " + list);
    for (const auto& field : unknown) {
        std::string escaped;
        for (char c : "unknown field \"" + field + "\"") escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        response.headers.emplace_back("Warning", "299 - \"" + escaped + "\"");
    }
}

// The ephemeralcontainers subresource writes a pod's ephemeral containers and nothing else of it.
object withEphemeralContainersOf(const object& current, const object& written) {
    object next = current;
    auto& spec = json::ensureObject(next, "spec");
    if (const auto* containers = json::find(written, "spec.ephemeralContainers")) spec["ephemeralContainers"] = *containers;
    else spec.erase("ephemeralContainers");
    return next;
}

bool isDefinition(const ResourceType& type) {
    return type.group == "apiextensions.k8s.io" && type.resource == "customresourcedefinitions";
}

}  // namespace

object WriteHandler::decodeBody(const ApiRequest& request, const ResourceType* type) {
    std::string media = mediaType(request.header("content-type"));
    if (media == "application/vnd.kubernetes.protobuf") {
        try {
            return type ? protobuf::decodeObject(request.body, type->apiVersion(), type->kind) : protobuf::decodeObject(request.body);
        } catch (const protobuf::WireError& error) {
            throw ApiError::badRequest(std::string("the object provided is unrecognized (must be of type protobuf): ") + error.what());
        }
    }
    bool yaml = media == "application/yaml" || media == "application/x-yaml" || media == "text/yaml";
    if (!yaml && media != "application/json" && !media.empty()) throw ApiError::unsupportedMediaType(false);
    value parsed = parseBody(request.body, yaml);
    if (!parsed.is_object()) throw ApiError::badRequest("the body of the request is not a JSON object");
    return parsed.as_object();
}

object WriteHandler::store(ObjectStore::Transaction& tx, const ResourceType& type, const object& current, object next,
                           bool dryRun) {
    auto& metadata = json::ensureObject(next, "metadata");
    const auto& old = current.at("metadata").as_object();
    for (const char* key : {"uid", "creationTimestamp", "deletionTimestamp", "deletionGracePeriodSeconds", "namespace", "name"}) {
        if (const auto* v = old.if_contains(key)) metadata[key] = *v;
        else metadata.erase(key);
    }
    if (const auto* generation = old.if_contains("generation")) {
        auto value = generation->is_int64() ? generation->as_int64() : 1;
        metadata["generation"] = shape::specChanged(current, next) ? value + 1 : value;
    }
    if (metadata.contains("labels") && metadata["labels"].is_object() && metadata["labels"].as_object().empty())
        metadata.erase("labels");
    if (metadata.contains("annotations") && metadata["annotations"].is_object() && metadata["annotations"].as_object().empty())
        metadata.erase("annotations");
    if (metadata.contains("finalizers") && metadata["finalizers"].is_array() && metadata["finalizers"].as_array().empty())
        metadata.erase("finalizers");
    object ordered = shape::ordered(type, next);
    std::string ns = json::text(ordered, "metadata.namespace");
    std::string name = json::text(ordered, "metadata.name");
    // Removing the last finalizer of an object being deleted completes the deletion.
    if (isDeleting(ordered) && !hasFinalizers(ordered)) {
        if (dryRun) return ordered;
        tx.erase(type.id(), ns, name);
        if (type.namespaced) finishNamespaceIfEmpty(tx, state_.registry, ns);
        ordered["metadata"].as_object()["resourceVersion"] = std::to_string(tx.resourceVersion());
        return ordered;
    }
    if (dryRun) return ordered;
    // A write that changes nothing keeps the resourceVersion and sends no event, as etcd skips it.
    ordered["metadata"].as_object()["resourceVersion"] = json::text(current, "metadata.resourceVersion");
    if (ordered == current) return ordered;
    if (isDefinition(type)) state_.registry.applyDefinition(ordered);
    return *tx.put(type.id(), ns, name, std::move(ordered));
}

boost::json::object WriteHandler::seed(object o) {
    std::string apiVersion = json::text(o, "apiVersion");
    std::string kind = json::text(o, "kind");
    auto slash = apiVersion.find('/');
    std::string group = slash == std::string::npos ? "" : apiVersion.substr(0, slash);
    auto type = state_.registry.findKind(group, kind);
    if (!type) throw std::invalid_argument("kubetest: no served kind " + kind + " in \"" + group + "\"");
    if (slash != std::string::npos) {
        if (auto exact = state_.registry.find(group, apiVersion.substr(slash + 1), type->resource)) type = exact;
    }
    std::string ns = type->namespaced ? json::text(o, "metadata.namespace", "default") : "";
    if (type->namespaced) json::ensureObject(o, "metadata")["namespace"] = ns;
    else json::ensureObject(o, "metadata").erase("namespace");
    std::string name = json::text(o, "metadata.name");
    if (name.empty()) throw std::invalid_argument("kubetest: a seeded object needs metadata.name");
    if (isDefinition(*type)) markEstablished(o);
    shape::fillNew(*type, o);
    object ordered = shape::ordered(*type, o);
    ObjectStore::Transaction tx(state_.store);
    if (isDefinition(*type)) state_.registry.applyDefinition(ordered);
    return *tx.put(type->id(), ns, name, std::move(ordered));
}

ApiResponse WriteHandler::create(const ResourceTarget& target, const ApiRequest& request) {
    const auto& type = target.type;
    object o = decodeBody(request, &type);
    refuseMistypedBody(type, o);
    std::string kind = json::text(o, "kind");
    std::string apiVersion = json::text(o, "apiVersion");
    if ((!kind.empty() && kind != type.kind) || (!apiVersion.empty() && apiVersion != type.apiVersion()))
        throw ApiError::badRequest("the API version in the data (" + apiVersion + ") does not match the expected API version (" +
                                   type.apiVersion() + ")");
    auto& metadata = json::ensureObject(o, "metadata");
    if (type.namespaced) {
        std::string ns = json::text(o, "metadata.namespace");
        if (!ns.empty() && ns != target.namespaceName)
            throw ApiError::badRequest("the namespace of the provided object does not match the namespace sent on the request");
        metadata["namespace"] = target.namespaceName;
    }
    std::string name = json::text(o, "metadata.name");
    if (name.empty() && !json::text(o, "metadata.generateName").empty())
        name = json::text(o, "metadata.generateName") + randomSuffix();
    if (name.empty())
        throw ApiError(422, "Invalid", type.kind + " \"\" is invalid: metadata.name: Required value: name or generateName is required");
    metadata["name"] = name;
    metadata.erase("resourceVersion");
    metadata.erase("uid");
    metadata.erase("creationTimestamp");
    bool dryRun = isDryRun(request, nullptr);
    ApiResponse response;
    checkFields(type, o, request, response);
    applyDefaults(type, o);
    validateObject(type, o, nullptr);
    ManagedFields::recordUpdate(o, nullptr, fieldManager(request), type.apiVersion(), !type.hasSubresource("status"));
    ObjectStore::Transaction tx(state_.store);
    return insert(tx, target, std::move(o), dryRun, std::move(response));
}

ApiResponse WriteHandler::insert(ObjectStore::Transaction& tx, const ResourceTarget& target, object o, bool dryRun,
                                 ApiResponse response) {
    const auto& type = target.type;
    std::string name = json::text(o, "metadata.name");
    if (isDefinition(type)) markEstablished(o);
    if (type.group.empty() && type.resource == "pods") admitPriority(tx, o);
    shape::fillNew(type, o);
    object ordered = shape::ordered(type, o);
    if (type.namespaced) {
        auto ns = state_.registry.find(ResourceId{"", "namespaces"});
        auto existing = tx.get(ns->id(), "", target.namespaceName);
        if (!existing) throw ApiError::notFound(*ns, target.namespaceName);
        if (isDeleting(*existing))
            throw ApiError(403, "Forbidden",
                           type.qualified() + " \"" + name + "\" is forbidden: unable to create new content in namespace " +
                               target.namespaceName + " because it is being terminated");
    }
    if (tx.get(type.id(), target.namespaceName, name)) throw ApiError::alreadyExists(type, name);
    response.status = 201;
    if (dryRun) {
        response.body = json::write(ordered);
        return response;
    }
    if (isDefinition(type)) state_.registry.applyDefinition(ordered);
    response.body = json::write(*tx.put(type.id(), target.namespaceName, name, std::move(ordered)));
    if (type.group.empty() && type.resource == "namespaces") state_.namespaceCreated(name);
    return response;
}

ApiResponse WriteHandler::update(const ResourceTarget& target, const ApiRequest& request) {
    const auto& type = target.type;
    object body = decodeBody(request, &type);
    if (target.subresource != "scale") refuseMistypedBody(type, body);
    bool dryRun = isDryRun(request, nullptr);
    ObjectStore::Transaction tx(state_.store);
    auto current = tx.get(type.id(), target.namespaceName, target.name);
    if (!current) throw ApiError::notFound(type, target.name);
    std::string bodyName = json::text(body, "metadata.name");
    if (!bodyName.empty() && bodyName != target.name)
        throw ApiError::badRequest("the name of the object (" + bodyName + ") does not match the name on the URL (" +
                                   target.name + ")");
    std::string version = json::text(body, "metadata.resourceVersion");
    if (!version.empty() && version != json::text(*current, "metadata.resourceVersion"))
        throw ApiError::conflict(type, target.name);
    std::string uid = json::text(body, "metadata.uid");
    if (!uid.empty() && uid != json::text(*current, "metadata.uid"))
        throw ApiError::conflict(type, target.name,
                                 "Precondition failed: UID in precondition: " + uid + ", UID in object meta: " +
                                     json::text(*current, "metadata.uid"));
    object next;
    if (target.subresource == "scale") {
        next = *current;
        json::ensureObject(next, "spec")["replicas"] = json::integer(body, "spec.replicas").value_or(0);
        ApiResponse response;
        response.body = json::write(ReadHandler::scaleOf(type, store(tx, type, *current, std::move(next), dryRun)));
        return response;
    }
    if (target.subresource == "status") {
        next = *current;
        if (const auto* status = body.if_contains("status")) next["status"] = *status;
        else next.erase("status");
    } else if (target.subresource == "ephemeralcontainers") {
        next = withEphemeralContainersOf(*current, body);
        pods::startEphemeralContainers(next, state_.clock());
    } else {
        next = std::move(body);
        // The main resource does not write status where a status subresource exists.
        if (type.hasSubresource("status")) {
            if (const auto* status = current->if_contains("status")) next["status"] = *status;
            else next.erase("status");
        }
    }
    ApiResponse response;
    if (target.subresource.empty()) {
        checkFields(type, next, request, response);
        applyDefaults(type, next);
        validateObject(type, next, current.get());
        ManagedFields::recordUpdate(next, current.get(), fieldManager(request), type.apiVersion(), !type.hasSubresource("status"));
    }
    response.body = json::write(store(tx, type, *current, std::move(next), dryRun));
    return response;
}

object WriteHandler::applyPatch(const value& original, const value& patch, const std::string& media) {
    value patched;
    try {
        if (media == "application/merge-patch+json") patched = mergePatch(original, patch);
        else if (media == "application/json-patch+json") patched = jsonPatch(original, patch);
        else patched = strategicMergePatch(original, patch);
    } catch (const PatchError& error) {
        throw ApiError(422, "Invalid", error.what());
    }
    if (!patched.is_object()) throw ApiError::badRequest("the patch does not yield an object");
    return patched.as_object();
}

ApiResponse WriteHandler::patch(const ResourceTarget& target, const ApiRequest& request) {
    const auto& type = target.type;
    std::string media = mediaType(request.header("content-type"));
    if (media == "application/apply-patch+yaml" && target.subresource.empty()) return apply(target, request);
    if (media != "application/merge-patch+json" && media != "application/json-patch+json" &&
        (media != "application/strategic-merge-patch+json" || type.custom))
        throw ApiError::unsupportedMediaType(true);
    value patchDocument = parseBody(request.body, false);
    bool dryRun = isDryRun(request, nullptr);
    ObjectStore::Transaction tx(state_.store);
    auto current = tx.get(type.id(), target.namespaceName, target.name);
    if (!current) throw ApiError::notFound(type, target.name);
    value original = target.subresource == "scale" ? value(ReadHandler::scaleOf(type, *current)) : value(*current);
    object next = applyPatch(original, patchDocument, media);
    // A patch may name the UID, which no write can change: another one means another object.
    std::string uid = json::text(next, "metadata.uid");
    if (!uid.empty() && uid != json::text(*current, "metadata.uid"))
        throw ApiError::invalid(type, target.name, "metadata.uid", "FieldValueInvalid",
                                "Invalid value: \"" + uid + "\": field is immutable");
    if (target.subresource != "scale")
        refuseMistypedPatch(type, next, patchDocument, media == "application/strategic-merge-patch+json");
    std::string version = json::text(next, "metadata.resourceVersion");
    if (!version.empty() && version != json::text(*current, "metadata.resourceVersion"))
        throw ApiError::conflict(type, target.name);
    if (target.subresource == "scale") {
        object updated = *current;
        json::ensureObject(updated, "spec")["replicas"] = json::integer(next, "spec.replicas").value_or(0);
        ApiResponse response;
        response.body = json::write(ReadHandler::scaleOf(type, store(tx, type, *current, std::move(updated), dryRun)));
        return response;
    }
    if (target.subresource == "status") {
        object updated = *current;
        if (const auto* status = next.if_contains("status")) updated["status"] = *status;
        else updated.erase("status");
        next = std::move(updated);
    } else if (target.subresource == "ephemeralcontainers") {
        next = withEphemeralContainersOf(*current, next);
        pods::startEphemeralContainers(next, state_.clock());
    } else {
        if (type.hasSubresource("status")) {
            if (const auto* status = current->if_contains("status")) next["status"] = *status;
            else next.erase("status");
        }
        applyDefaults(type, next);
        validateObject(type, next, current.get());
        ManagedFields::recordUpdate(next, current.get(), fieldManager(request), type.apiVersion(), !type.hasSubresource("status"));
    }
    ApiResponse response;
    response.body = json::write(store(tx, type, *current, std::move(next), dryRun));
    return response;
}

ApiResponse WriteHandler::apply(const ResourceTarget& target, const ApiRequest& request) {
    const auto& type = target.type;
    std::string manager = request.param("fieldManager");
    if (manager.empty())
        throw ApiError::invalid(type, target.name, "fieldManager", "FieldValueRequired", "Required value: is required for apply patch");
    value parsed = parseBody(request.body, true);
    if (!parsed.is_object()) throw ApiError::badRequest("the body of the request is not a JSON object");
    object applied = parsed.as_object();
    if (json::text(applied, "apiVersion") != type.apiVersion() || json::text(applied, "kind") != type.kind)
        throw ApiError::badRequest("the API version in the data (" + json::text(applied, "apiVersion") +
                                   ") does not match the expected API version (" + type.apiVersion() + ")");
    std::string bodyName = json::text(applied, "metadata.name");
    if (bodyName != target.name)
        throw ApiError::badRequest("the name of the object (" + bodyName + ") does not match the name on the URL (" +
                                   target.name + ")");
    bool dryRun = isDryRun(request, nullptr);
    ApiResponse response;
    checkFields(type, applied, request, response);
    bool withStatus = !type.hasSubresource("status");
    auto set = ManagedFields::fieldsOf(applied, withStatus);

    ObjectStore::Transaction tx(state_.store);
    auto current = tx.get(type.id(), target.namespaceName, target.name);
    if (!current) {
        object o = applied;
        if (type.namespaced) json::ensureObject(o, "metadata")["namespace"] = target.namespaceName;
        applyDefaults(type, o);
        validateObject(type, o, nullptr);
        ManagedFields::recordApply(o, nullptr, set, {}, manager, type.apiVersion());
        return insert(tx, target, std::move(o), dryRun, std::move(response));
    }

    auto conflicts = ManagedFields::conflicts(*current, applied, set, manager);
    if (!conflicts.empty() && !request.flag("force")) throw ApiError::applyConflict(conflicts);
    // A forced apply takes the fields it sets from the managers that held them.
    ManagedFields::FieldSet taken = conflicts.empty() ? ManagedFields::FieldSet() : set;

    value merged = type.custom ? mergePatch(value(*current), value(applied)) : strategicMergePatch(value(*current), value(applied));
    object next = merged.as_object();
    // Fields this manager applied before and no longer applies go, unless another manager holds them.
    auto others = ManagedFields::ownedByOthers(*current, manager);
    for (const auto& path : ManagedFields::appliedBy(*current, manager))
        if (!set.count(path) && !others.count(path)) ManagedFields::erase(next, path);
    if (!withStatus) {
        if (const auto* status = current->if_contains("status")) next["status"] = *status;
        else next.erase("status");
    }
    applyDefaults(type, next);
    validateObject(type, next, current.get());
    ManagedFields::recordApply(next, current.get(), set, taken, manager, type.apiVersion());
    // A repeated apply of the same configuration writes nothing, so the object keeps its resourceVersion.
    object before = *current;
    object after = next;
    json::ensureObject(before, "metadata").erase("managedFields");
    json::ensureObject(after, "metadata").erase("managedFields");
    if (shape::ordered(type, before) == shape::ordered(type, after) && ManagedFields::appliedBy(*current, manager) == set) {
        response.body = json::write(*current);
        return response;
    }
    response.body = json::write(store(tx, type, *current, std::move(next), dryRun));
    return response;
}

void WriteHandler::collectDependents(ObjectStore::Transaction& tx, const std::string& uid, const std::string& policy,
                                     bool dryRun) {
    if (uid.empty()) return;
    for (const auto& id : tx.resources()) {
        auto type = state_.registry.find(id);
        if (!type) continue;
        for (const auto& item : tx.list(id, "")) {
            const auto* owners = json::findArray(*item, "metadata.ownerReferences");
            if (!owners) continue;
            bool owned = std::any_of(owners->begin(), owners->end(), [&](const value& owner) {
                return owner.is_object() && json::text(owner.as_object(), "uid") == uid;
            });
            if (!owned) continue;
            if (policy == "Orphan") {
                if (dryRun) continue;
                object next = *item;
                array kept;
                for (const auto& owner : *owners)
                    if (!owner.is_object() || json::text(owner.as_object(), "uid") != uid) kept.push_back(owner);
                auto& metadata = json::ensureObject(next, "metadata");
                if (kept.empty()) metadata.erase("ownerReferences");
                else metadata["ownerReferences"] = std::move(kept);
                // The key is read before the object moves into the call.
                std::string ns = json::text(next, "metadata.namespace");
                std::string name = json::text(next, "metadata.name");
                tx.put(id, ns, name, std::move(next));
            } else {
                deleteNow(tx, *type, *item, "Background", dryRun);
            }
        }
    }
}

object WriteHandler::deleteNow(ObjectStore::Transaction& tx, const ResourceType& type, const object& o,
                               const std::string& policy, bool dryRun) {
    std::string ns = json::text(o, "metadata.namespace");
    std::string name = json::text(o, "metadata.name");
    if (hasFinalizers(o)) {
        if (isDeleting(o)) return o;
        object next = o;
        auto& metadata = next["metadata"].as_object();
        metadata["deletionTimestamp"] = json::now();
        metadata["deletionGracePeriodSeconds"] = 0;
        object ordered = shape::ordered(type, next);
        if (dryRun) return ordered;
        return *tx.put(type.id(), ns, name, std::move(ordered));
    }
    std::string uid = json::text(o, "metadata.uid");
    if (type.group.empty() && type.resource == "namespaces") {
        for (const auto& id : tx.resources()) {
            auto contained = state_.registry.find(id);
            if (!contained || !contained->namespaced) continue;
            for (const auto& item : tx.list(id, name)) {
                if (dryRun) continue;
                // Content goes whatever its finalizers, as the namespace controller eventually forces.
                tx.erase(id, name, json::text(*item, "metadata.name"));
            }
        }
    }
    if (isDefinition(type) && !dryRun) withdrawDefinition(tx, o);
    if (policy == "Foreground") collectDependents(tx, uid, policy, dryRun);
    object last = o;
    if (!dryRun) {
        if (auto erased = tx.erase(type.id(), ns, name)) last = *erased;
        if (type.namespaced) finishNamespaceIfEmpty(tx, state_.registry, ns);
    }
    if (policy != "Foreground") collectDependents(tx, uid, policy, dryRun);
    return last;
}

void WriteHandler::withdrawDefinition(ObjectStore::Transaction& tx, const object& definition) {
    std::string group = json::text(definition, "spec.group");
    std::string plural = json::text(definition, "spec.names.plural");
    for (const auto& item : tx.list(ResourceId{group, plural}, ""))
        tx.erase(ResourceId{group, plural}, json::text(*item, "metadata.namespace"), json::text(*item, "metadata.name"));
    // Under the store's lock: a watch that finds the kind gone has already been given these deletions.
    state_.registry.removeDefinition(definition);
    state_.wakeWatches();
}

bool WriteHandler::removeNow(const ObjectKey& key) {
    ObjectStore::Transaction tx(state_.store);
    auto found = tx.get(key.id, key.namespaceName, key.name);
    if (!found) return false;
    auto type = state_.registry.find(key.id);
    if (type && isDefinition(*type)) withdrawDefinition(tx, *found);
    return tx.erase(key.id, key.namespaceName, key.name) != nullptr;
}

ApiResponse WriteHandler::remove(const ResourceTarget& target, const ApiRequest& request) {
    const auto& type = target.type;
    object options;
    if (!request.body.empty()) {
        value parsed = parseBody(request.body, false);
        if (parsed.is_object()) options = parsed.as_object();
    }
    bool dryRun = isDryRun(request, &options);
    std::string policy = request.param("propagationPolicy");
    if (policy.empty()) policy = json::text(options, "propagationPolicy");
    if (!policy.empty() && policy != "Orphan" && policy != "Background" && policy != "Foreground")
        throw ApiError(422, "Invalid", "DeleteOptions.meta.k8s.io \"\" is invalid: propagationPolicy: Unsupported value: \"" +
                                           policy + "\": supported values: \"Foreground\", \"Background\", \"Orphan\", \"nil\"");
    if (policy.empty()) policy = "Background";

    ObjectStore::Transaction tx(state_.store);
    auto current = tx.get(type.id(), target.namespaceName, target.name);
    if (!current) throw ApiError::notFound(type, target.name);
    std::string uid = json::text(options, "preconditions.uid");
    if (!uid.empty() && uid != json::text(*current, "metadata.uid"))
        throw ApiError::conflict(type, target.name,
                                 "Precondition failed: UID in precondition: " + uid + ", UID in object meta: " +
                                     json::text(*current, "metadata.uid"));
    std::string version = json::text(options, "preconditions.resourceVersion");
    if (!version.empty() && version != json::text(*current, "metadata.resourceVersion"))
        throw ApiError::conflict(type, target.name,
                                 "Precondition failed: ResourceVersion in precondition: " + version +
                                     ", ResourceVersion in object meta: " + json::text(*current, "metadata.resourceVersion"));
    ApiResponse response;
    // A pod on a node stops first: it turns Terminating and its kubelet removes it once its containers end.
    if (state_.gracefulPodDeletion && type.group.empty() && type.resource == "pods" &&
        !json::text(*current, "spec.nodeName").empty()) {
        if (isDeleting(*current)) {
            response.body = json::write(*current);
            return response;
        }
        std::int64_t grace = gracePeriod(request, options, *current);
        if (grace > 0) {
            object next = *current;
            auto& metadata = next["metadata"].as_object();
            metadata["deletionTimestamp"] = json::timestamp(state_.clock() + std::chrono::seconds(grace));
            metadata["deletionGracePeriodSeconds"] = grace;
            object ordered = shape::ordered(type, next);
            response.body = json::write(dryRun ? ordered : *tx.put(type.id(), target.namespaceName, target.name, std::move(ordered)));
            return response;
        }
    }
    object result = deleteNow(tx, type, *current, policy, dryRun);
    bool stillThere = !dryRun && tx.get(type.id(), target.namespaceName, target.name) != nullptr;
    if (type.group.empty() && type.resource == "namespaces" && !stillThere) {
        auto& metadata = json::ensureObject(result, "metadata");
        if (!metadata.contains("deletionTimestamp")) metadata["deletionTimestamp"] = json::now();
        json::ensureObject(result, "status")["phase"] = "Terminating";
        response.body = json::write(shape::ordered(type, result));
    } else if (stillThere || hasFinalizers(result) || returnsDeletedObject(type)) {
        response.body = json::write(result);
    } else {
        response.body = json::write(successStatus(type, result));
    }
    return response;
}

ApiResponse WriteHandler::removeCollection(const ResourceTarget& target, const ApiRequest& request) {
    const auto& type = target.type;
    LabelSelector labels;
    FieldSelector fields;
    try {
        labels = LabelSelector::parse(request.param("labelSelector"));
        fields = FieldSelector::parse(request.param("fieldSelector"), type.group, type.resource);
    } catch (const SelectorError& error) {
        throw ApiError::badRequest(error.what());
    }
    bool dryRun = isDryRun(request, nullptr);
    ObjectStore::Transaction tx(state_.store);
    array deleted;
    for (const auto& item : tx.list(type.id(), target.namespaceName)) {
        if (!labels.matches(json::findObject(*item, "metadata.labels")) || !fields.matches(*item)) continue;
        deleted.push_back(type.custom ? deleteNow(tx, type, *item, "Background", dryRun)
                                      : shape::withoutKind(deleteNow(tx, type, *item, "Background", dryRun)));
    }
    object list;
    list["kind"] = type.kind + "List";
    list["apiVersion"] = type.apiVersion();
    object meta;
    meta["resourceVersion"] = std::to_string(tx.resourceVersion());
    list["metadata"] = meta;
    list["items"] = deleted;
    ApiResponse response;
    response.body = json::write(list);
    return response;
}

ApiResponse WriteHandler::evict(const ResourceTarget& target, const ApiRequest& request) {
    return EvictionHandler(state_).evict(target, request);
}

}  // namespace kubetest
