// The field ownership the server keeps in metadata.managedFields: which manager set which fields, by
// an Apply or an Update, in the FieldsV1 form ("f:spec", "k:{\"name\":\"web\"}", ".").
#pragma once

#include <boost/json/object.hpp>

#include <set>
#include <string>
#include <vector>

namespace kubetest {

class ManagedFields {
public:
    using Path = std::vector<std::string>;   // steps such as "f:spec", "k:{\"name\":\"web\"}", "."
    using FieldSet = std::set<Path>;

    struct Conflict {
        std::string manager;
        std::string apiVersion;
        std::string field;   // ".spec.replicas", ".spec.template.spec.containers[name=\"web\"].image"
    };

    // The leaf fields an object sets, leaving out what the server owns (identity, status where a
    // status subresource exists).
    static FieldSet fieldsOf(const boost::json::object& object, bool withStatus);
    static boost::json::object toFieldsV1(const FieldSet& set);
    static FieldSet fromFieldsV1(const boost::json::object& fields);

    // Records an Update by `manager` on `next`: it owns the fields it changed from `current` (all it
    // set when `current` is null), taken from other managers. Keeps the entries of `current`.
    static void recordUpdate(boost::json::object& next, const boost::json::object* current, const std::string& manager,
                             const std::string& apiVersion, bool withStatus);

    // Fields of `applied` that other managers own with a different value in `current`.
    static std::vector<Conflict> conflicts(const boost::json::object& current, const boost::json::object& applied,
                                           const FieldSet& appliedSet, const std::string& manager);
    // The fields `manager` applied last time, empty when it never applied.
    static FieldSet appliedBy(const boost::json::object& object, const std::string& manager);
    // Fields owned by managers other than `manager`.
    static FieldSet ownedByOthers(const boost::json::object& object, const std::string& manager);
    // Makes `manager`'s Apply entry own `set` on `next`, keeping the entries of `current` (null on
    // create) but taking the `taken` fields (forced conflicts) from their managers.
    static void recordApply(boost::json::object& next, const boost::json::object* current, const FieldSet& set,
                            const FieldSet& taken, const std::string& manager, const std::string& apiVersion);
    // Removes the value at `path` from `object`; false when it was not there.
    static bool erase(boost::json::object& object, const Path& path);
    // The JSON value at `path`, or null when absent.
    static const boost::json::value* find(const boost::json::object& object, const Path& path);
    static std::string describe(const Path& path);
};

}  // namespace kubetest
