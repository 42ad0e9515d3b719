#include "tests/support/ManagedFields.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;
using Path = ManagedFields::Path;
using FieldSet = ManagedFields::FieldSet;

// Members the server itself owns, never recorded for a manager.
bool serverOwnedMetadata(std::string_view key) {
    static const char* const owned[] = {"name", "namespace", "uid", "resourceVersion", "generation", "creationTimestamp",
                                        "deletionTimestamp", "deletionGracePeriodSeconds", "managedFields", "selfLink"};
    return std::any_of(std::begin(owned), std::end(owned), [&](const char* k) { return key == k; });
}

// The key step of a list item, when the list is merged by key: "k:{\"name\":\"web\"}".
std::optional<std::string> itemKey(const value& item) {
    if (!item.is_object()) return std::nullopt;
    const auto& o = item.as_object();
    object key;
    if (const auto* port = o.if_contains("containerPort")) {
        key["containerPort"] = *port;
        key["protocol"] = o.contains("protocol") ? o.at("protocol") : value("TCP");
    } else if (const auto* servicePort = o.if_contains("port"); servicePort && !o.contains("name")) {
        key["port"] = *servicePort;
        key["protocol"] = o.contains("protocol") ? o.at("protocol") : value("TCP");
    } else if (const auto* name = o.if_contains("name")) {
        key["name"] = *name;
    } else {
        return std::nullopt;
    }
    return "k:" + json::write(key);
}

void walk(const value& v, Path& path, FieldSet& out) {
    if (v.is_object()) {
        if (v.as_object().empty()) out.insert(path);
        for (const auto& [key, member] : v.as_object()) {
            path.push_back("f:" + std::string(key));
            walk(member, path, out);
            path.pop_back();
        }
        return;
    }
    if (v.is_array() && !v.as_array().empty() &&
        std::all_of(v.as_array().begin(), v.as_array().end(), [](const value& item) { return itemKey(item).has_value(); })) {
        for (const auto& item : v.as_array()) {
            path.push_back(*itemKey(item));
            path.push_back(".");
            out.insert(path);
            path.pop_back();
            walk(item, path, out);
            path.pop_back();
        }
        return;
    }
    out.insert(path);
}

void fromTree(const object& tree, Path& path, FieldSet& out) {
    for (const auto& [key, child] : tree) {
        path.emplace_back(key);
        if (child.is_object() && !child.as_object().empty()) fromTree(child.as_object(), path, out);
        else out.insert(path);
        path.pop_back();
    }
}

// The list item a "k:" step names, as its index; nullopt when no item matches.
std::optional<std::size_t> itemIndex(const array& list, const std::string& step) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (itemKey(list[i]) == step) return i;
    return std::nullopt;
}

array entriesOf(const object& o) {
    if (const auto* entries = json::findArray(o, "metadata.managedFields")) return *entries;
    return {};
}

FieldSet setOf(const value& entry) {
    if (!entry.is_object()) return {};
    if (const auto* fields = entry.as_object().if_contains("fieldsV1"); fields && fields->is_object())
        return ManagedFields::fromFieldsV1(fields->as_object());
    return {};
}

object entry(const std::string& manager, const char* operation, const std::string& apiVersion, const FieldSet& set) {
    object e;
    e["manager"] = manager;
    e["operation"] = operation;
    e["apiVersion"] = apiVersion;
    e["time"] = json::now();
    e["fieldsType"] = "FieldsV1";
    e["fieldsV1"] = ManagedFields::toFieldsV1(set);
    return e;
}

bool isEntry(const value& v, const std::string& manager, std::string_view operation) {
    return v.is_object() && json::text(v.as_object(), "manager") == manager &&
           json::text(v.as_object(), "operation") == operation;
}

// Takes `fields` from every entry but the one `keep` accepts; entries left owning nothing go.
template <typename Keep>
array without(const array& entries, const FieldSet& fields, Keep keep) {
    array out;
    for (const auto& e : entries) {
        if (keep(e) || fields.empty()) {
            out.push_back(e);
            continue;
        }
        FieldSet remaining = setOf(e);
        bool touched = false;
        for (const auto& path : fields) touched |= remaining.erase(path) > 0;
        if (!touched) {
            out.push_back(e);
            continue;
        }
        if (remaining.empty()) continue;
        object updated = e.as_object();
        updated["fieldsV1"] = ManagedFields::toFieldsV1(remaining);
        out.push_back(std::move(updated));
    }
    return out;
}

}  // namespace

FieldSet ManagedFields::fieldsOf(const object& o, bool withStatus) {
    FieldSet out;
    Path path;
    for (const auto& [key, member] : o) {
        if (key == "apiVersion" || key == "kind" || (key == "status" && !withStatus)) continue;
        if (key == "metadata" && member.is_object()) {
            path.push_back("f:metadata");
            for (const auto& [metaKey, metaValue] : member.as_object()) {
                if (serverOwnedMetadata(metaKey)) continue;
                path.push_back("f:" + std::string(metaKey));
                walk(metaValue, path, out);
                path.pop_back();
            }
            path.pop_back();
            continue;
        }
        path.push_back("f:" + std::string(key));
        walk(member, path, out);
        path.pop_back();
    }
    return out;
}

object ManagedFields::toFieldsV1(const FieldSet& set) {
    object tree;
    for (const auto& path : set) {
        object* node = &tree;
        for (const auto& step : path) {
            auto& child = (*node)[step];
            if (!child.is_object()) child = object();
            node = &child.as_object();
        }
    }
    return tree;
}

FieldSet ManagedFields::fromFieldsV1(const object& fields) {
    FieldSet out;
    Path path;
    fromTree(fields, path, out);
    return out;
}

const value* ManagedFields::find(const object& o, const Path& path) {
    const value* node = nullptr;
    const object* container = &o;
    const value* current = nullptr;
    for (const auto& step : path) {
        if (step == ".") return current;
        if (step.starts_with("f:")) {
            if (!container) return nullptr;
            node = container->if_contains(std::string_view(step).substr(2));
        } else {
            if (!current || !current->is_array()) return nullptr;
            auto index = itemIndex(current->as_array(), step);
            node = index ? &current->as_array()[*index] : nullptr;
        }
        if (!node) return nullptr;
        current = node;
        container = node->is_object() ? &node->as_object() : nullptr;
    }
    return current;
}

bool ManagedFields::erase(object& o, const Path& path) {
    if (path.empty()) return false;
    Path parent(path.begin(), path.end() - 1);
    const std::string& last = path.back();
    if (last == ".") {
        if (parent.size() < 1) return false;
        Path listPath(parent.begin(), parent.end() - 1);
        auto* list = const_cast<value*>(listPath.empty() ? nullptr : find(o, listPath));
        if (!list || !list->is_array()) return false;
        auto index = itemIndex(list->as_array(), parent.back());
        if (!index) return false;
        list->as_array().erase(list->as_array().begin() + static_cast<std::ptrdiff_t>(*index));
        return true;
    }
    if (!last.starts_with("f:")) return false;
    object* container = &o;
    if (!parent.empty()) {
        auto* holder = const_cast<value*>(find(o, parent));
        if (!holder || !holder->is_object()) return false;
        container = &holder->as_object();
    }
    return container->erase(std::string_view(last).substr(2)) > 0;
}

std::string ManagedFields::describe(const Path& path) {
    std::string out;
    for (const auto& step : path) {
        if (step == ".") continue;
        if (step.starts_with("f:")) {
            out += "." + step.substr(2);
            continue;
        }
        // k:{"name":"web"} reads as [name="web"].
        auto key = boost::json::parse(step.substr(2)).as_object();
        std::string inner;
        for (const auto& [k, v] : key) inner += (inner.empty() ? "" : ",") + std::string(k) + "=" + json::write(v);
        out += "[" + inner + "]";
    }
    return out;
}

void ManagedFields::recordUpdate(object& next, const object* current, const std::string& manager,
                                 const std::string& apiVersion, bool withStatus) {
    const auto* sent = json::findArray(next, "metadata.managedFields");
    array entries = sent ? *sent : current ? entriesOf(*current) : array();
    FieldSet changed;
    for (const auto& path : fieldsOf(next, withStatus)) {
        const value* before = current ? find(*current, path) : nullptr;
        const value* after = find(next, path);
        if (!before || !after || *before != *after) changed.insert(path);
    }
    if (!changed.empty()) {
        entries = without(entries, changed, [&](const value& e) { return isEntry(e, manager, "Update"); });
        auto mine = std::find_if(entries.begin(), entries.end(), [&](const value& e) { return isEntry(e, manager, "Update"); });
        if (mine == entries.end()) {
            entries.push_back(entry(manager, "Update", apiVersion, changed));
        } else {
            FieldSet owned = setOf(*mine);
            owned.insert(changed.begin(), changed.end());
            *mine = entry(manager, "Update", apiVersion, owned);
        }
    }
    auto& metadata = json::ensureObject(next, "metadata");
    if (entries.empty()) metadata.erase("managedFields");
    else metadata["managedFields"] = std::move(entries);
}

std::vector<ManagedFields::Conflict> ManagedFields::conflicts(const object& current, const object& applied,
                                                              const FieldSet& appliedSet, const std::string& manager) {
    std::vector<Conflict> out;
    for (const auto& e : entriesOf(current)) {
        if (!e.is_object() || json::text(e.as_object(), "manager") == manager) continue;
        for (const auto& path : setOf(e)) {
            if (!appliedSet.count(path) || path.back() == ".") continue;
            const value* have = find(current, path);
            const value* want = find(applied, path);
            if (have && want && *have == *want) continue;
            out.push_back({json::text(e.as_object(), "manager"), json::text(e.as_object(), "apiVersion"), describe(path)});
        }
    }
    return out;
}

FieldSet ManagedFields::appliedBy(const object& o, const std::string& manager) {
    for (const auto& e : entriesOf(o))
        if (isEntry(e, manager, "Apply")) return setOf(e);
    return {};
}

FieldSet ManagedFields::ownedByOthers(const object& o, const std::string& manager) {
    FieldSet out;
    for (const auto& e : entriesOf(o)) {
        if (!e.is_object() || json::text(e.as_object(), "manager") == manager) continue;
        auto set = setOf(e);
        out.insert(set.begin(), set.end());
    }
    return out;
}

void ManagedFields::recordApply(object& next, const object* current, const FieldSet& set, const FieldSet& taken,
                                const std::string& manager, const std::string& apiVersion) {
    array entries = current ? entriesOf(*current) : array();
    entries = without(entries, taken, [&](const value& e) { return isEntry(e, manager, "Apply"); });
    auto mine = std::find_if(entries.begin(), entries.end(), [&](const value& e) { return isEntry(e, manager, "Apply"); });
    if (mine == entries.end()) entries.push_back(entry(manager, "Apply", apiVersion, set));
    else *mine = entry(manager, "Apply", apiVersion, set);
    json::ensureObject(next, "metadata")["managedFields"] = std::move(entries);
}

}  // namespace kubetest
