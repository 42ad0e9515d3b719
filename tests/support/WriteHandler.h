// Creates, updates, patches and deletes objects with the server's checks: preconditions, stale
// resourceVersions, finalizers, garbage collection of dependents, dry runs, status and scale.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/ServerState.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace kubetest {

class WriteHandler {
public:
    explicit WriteHandler(ServerState& state) : state_(state) {}

    ApiResponse create(const ResourceTarget& target, const ApiRequest& request);
    ApiResponse update(const ResourceTarget& target, const ApiRequest& request);
    ApiResponse patch(const ResourceTarget& target, const ApiRequest& request);
    ApiResponse remove(const ResourceTarget& target, const ApiRequest& request);
    ApiResponse removeCollection(const ResourceTarget& target, const ApiRequest& request);
    ApiResponse evict(const ResourceTarget& target, const ApiRequest& request);

    // Stores an object as the test seeds it: created or replaced, no checks.
    boost::json::object seed(boost::json::object object);
    // Removes an object as the test asks: at once, finalizers or not. A CustomResourceDefinition takes
    // its objects with it and stops serving its resources, which ends their open watches.
    bool removeNow(const ObjectKey& key);

    // The request body as a JSON object (JSON, YAML or protobuf by Content-Type); a protobuf body
    // without apiVersion and kind is taken as `type`.
    static boost::json::object decodeBody(const ApiRequest& request, const ResourceType* type = nullptr);
    // `original` with a merge, JSON or strategic merge patch (by its media type) applied; 422 for a patch
    // that cannot apply, 400 for one that yields no object.
    static boost::json::object applyPatch(const boost::json::value& original, const boost::json::value& patch,
                                          const std::string& media);

private:
    // Server-side apply (application/apply-patch+yaml): creates or merges, tracking field managers.
    ApiResponse apply(const ResourceTarget& target, const ApiRequest& request);
    // Stores a new object under the open transaction after the namespace and name checks.
    ApiResponse insert(ObjectStore::Transaction& tx, const ResourceTarget& target, boost::json::object object, bool dryRun,
                       ApiResponse response);
    // Writes `next` over `current` (both full objects) under the open transaction.
    boost::json::object store(ObjectStore::Transaction& tx, const ResourceType& type, const boost::json::object& current,
                              boost::json::object next, bool dryRun);
    boost::json::object deleteNow(ObjectStore::Transaction& tx, const ResourceType& type, const boost::json::object& object,
                                  const std::string& policy, bool dryRun);
    // Deletes the objects of a definition's resources and stops serving them, as the API server does.
    void withdrawDefinition(ObjectStore::Transaction& tx, const boost::json::object& definition);
    void collectDependents(ObjectStore::Transaction& tx, const std::string& uid, const std::string& policy, bool dryRun);

    ServerState& state_;
};

}  // namespace kubetest
