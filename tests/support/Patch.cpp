#include "tests/support/Patch.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// The merge key of a list field, from its name and where it sits; "" when the list is replaced.
std::string mergeKeyFor(const std::string& path, const std::string& field) {
    if (field == "containers" || field == "initContainers" || field == "ephemeralContainers" || field == "env" ||
        field == "volumes" || field == "imagePullSecrets" || field == "resourceClaims")
        return "name";
    if (field == "volumeMounts") return "mountPath";
    if (field == "volumeDevices") return "devicePath";
    if (field == "ports") return path.find("ontainers") != std::string::npos ? "containerPort" : "port";
    if (field == "conditions") return "type";
    if (field == "ownerReferences") return "uid";
    if (field == "hostAliases") return "ip";
    if (field == "addresses" && path.find("status") != std::string::npos) return "type";
    if (field == "topologySpreadConstraints") return "topologyKey";
    return "";
}

bool isPrimitiveMergeList(const std::string& field) { return field == "finalizers"; }

std::string directive(const value& v) {
    if (!v.is_object()) return "";
    const auto* d = v.as_object().if_contains("$patch");
    return d && d->is_string() ? std::string(d->as_string()) : "";
}

struct Deleted {};

value strategic(const value& original, const value& patch, const std::string& path, bool& deleted);

value mergeList(const value& original, const array& patch, const std::string& path, const std::string& field) {
    if (isPrimitiveMergeList(field)) {
        array out = original.is_array() ? original.as_array() : array();
        for (const auto& item : patch)
            if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
        return out;
    }
    for (const auto& item : patch)
        if (directive(item) == "replace") {
            array out;
            for (const auto& i : patch)
                if (directive(i).empty()) out.push_back(i);
            return out;
        }
    std::string key = mergeKeyFor(path, field);
    if (key.empty() || !original.is_array()) {
        array out;
        for (const auto& i : patch)
            if (directive(i).empty()) out.push_back(i);
        return out;
    }
    array out = original.as_array();
    for (const auto& item : patch) {
        if (!item.is_object()) {
            out.push_back(item);
            continue;
        }
        const value* id = item.as_object().if_contains(key);
        auto found = std::find_if(out.begin(), out.end(), [&](const value& existing) {
            return id && existing.is_object() && existing.as_object().if_contains(key) &&
                   *existing.as_object().if_contains(key) == *id;
        });
        if (directive(item) == "delete") {
            if (found != out.end()) out.erase(found);
            continue;
        }
        if (found == out.end()) {
            bool ignored = false;
            out.push_back(strategic(object(), item, path + "." + field, ignored));
        } else {
            bool removed = false;
            value merged = strategic(*found, item, path + "." + field, removed);
            if (removed) out.erase(found);
            else *found = std::move(merged);
        }
    }
    return out;
}

value strategic(const value& original, const value& patch, const std::string& path, bool& deleted) {
    if (!patch.is_object()) return patch;
    const auto& p = patch.as_object();
    std::string d = directive(patch);
    if (d == "delete") {
        deleted = true;
        return nullptr;
    }
    object out = original.is_object() && d != "replace" ? original.as_object() : object();
    for (const auto& [k, v] : p) {
        std::string key(k);
        if (key == "$patch" || key == "$retainKeys" || key.rfind("$setElementOrder/", 0) == 0) continue;
        if (key.rfind("$deleteFromPrimitiveList/", 0) == 0) {
            std::string field = key.substr(sizeof("$deleteFromPrimitiveList/") - 1);
            if (auto* list = out.if_contains(field); list && list->is_array() && v.is_array()) {
                array kept;
                for (const auto& item : list->as_array())
                    if (std::find(v.as_array().begin(), v.as_array().end(), item) == v.as_array().end()) kept.push_back(item);
                *list = std::move(kept);
            }
            continue;
        }
        if (v.is_null()) {
            out.erase(key);
        } else if (v.is_object()) {
            bool removed = false;
            const value* existing = out.if_contains(key);
            value merged = strategic(existing ? *existing : value(object()), v, path + "." + key, removed);
            if (removed) out.erase(key);
            else out[key] = std::move(merged);
        } else if (v.is_array()) {
            const value* existing = out.if_contains(key);
            out[key] = mergeList(existing ? *existing : value(nullptr), v.as_array(), path, key);
        } else {
            out[key] = v;
        }
    }
    if (const auto* retain = p.if_contains("$retainKeys"); retain && retain->is_array()) {
        object kept;
        for (const auto& entry : out)
            if (std::find(retain->as_array().begin(), retain->as_array().end(), value(entry.key())) != retain->as_array().end())
                kept[entry.key()] = entry.value();
        out = std::move(kept);
    }
    return out;
}

// A JSON pointer's reference tokens, unescaped.
std::vector<std::string> pointer(const std::string& text) {
    if (text.empty()) return {};
    if (text.front() != '/') throw PatchError("invalid JSON pointer \"" + text + "\"");
    std::vector<std::string> tokens;
    std::size_t start = 1;
    while (true) {
        auto slash = text.find('/', start);
        std::string token = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string unescaped;
        for (std::size_t i = 0; i < token.size(); ++i) {
            if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
                unescaped += token[i + 1] == '0' ? '~' : '/';
                ++i;
            } else unescaped += token[i];
        }
        tokens.push_back(unescaped);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return tokens;
}

std::size_t arrayIndex(const std::string& token, std::size_t size, bool allowEnd, const std::string& path) {
    if (allowEnd && token == "-") return size;
    if (token.empty() || !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (token.size() > 1 && token[0] == '0'))
        throw PatchError("invalid array index \"" + token + "\" in \"" + path + "\"");
    std::size_t index = std::stoul(token);
    if (index > size || (!allowEnd && index == size))
        throw PatchError("array index " + token + " out of bounds in \"" + path + "\"");
    return index;
}

value* resolve(value& root, const std::vector<std::string>& tokens, std::size_t count, const std::string& path) {
    value* current = &root;
    for (std::size_t i = 0; i < count; ++i) {
        if (current->is_object()) {
            current = current->as_object().if_contains(tokens[i]);
            if (!current) throw PatchError("doc is missing path: \"" + path + "\"");
        } else if (current->is_array()) {
            current = &current->as_array()[arrayIndex(tokens[i], current->as_array().size(), false, path)];
        } else {
            throw PatchError("doc is missing path: \"" + path + "\"");
        }
    }
    return current;
}

value removeAt(value& root, const std::string& path) {
    auto tokens = pointer(path);
    if (tokens.empty()) throw PatchError("cannot remove the whole document");
    value* parent = resolve(root, tokens, tokens.size() - 1, path);
    const std::string& last = tokens.back();
    if (parent->is_object()) {
        auto* found = parent->as_object().if_contains(last);
        if (!found) throw PatchError("unable to remove nonexistent key: " + last + ": missing value");
        value removed = *found;
        parent->as_object().erase(last);
        return removed;
    }
    if (parent->is_array()) {
        auto& list = parent->as_array();
        std::size_t index = arrayIndex(last, list.size(), false, path);
        value removed = list[index];
        list.erase(list.begin() + static_cast<long>(index));
        return removed;
    }
    throw PatchError("doc is missing path: \"" + path + "\"");
}

void addAt(value& root, const std::string& path, value v, bool replace) {
    auto tokens = pointer(path);
    if (tokens.empty()) {
        root = std::move(v);
        return;
    }
    value* parent = resolve(root, tokens, tokens.size() - 1, path);
    const std::string& last = tokens.back();
    if (parent->is_object()) {
        if (replace && !parent->as_object().contains(last))
            throw PatchError("replace operation does not apply: doc is missing key: " + path + ": missing value");
        parent->as_object()[last] = std::move(v);
    } else if (parent->is_array()) {
        auto& list = parent->as_array();
        if (replace) list[arrayIndex(last, list.size(), false, path)] = std::move(v);
        else list.insert(list.begin() + static_cast<long>(arrayIndex(last, list.size(), true, path)), std::move(v));
    } else {
        throw PatchError("doc is missing path: \"" + path + "\"");
    }
}

std::string field(const object& op, const char* name) {
    const auto* v = op.if_contains(name);
    if (!v || !v->is_string()) throw PatchError(std::string("operation is missing \"") + name + "\"");
    return std::string(v->as_string());
}

}  // namespace

value mergePatch(const value& original, const value& patch) {
    if (!patch.is_object()) return patch;
    object out = original.is_object() ? original.as_object() : object();
    for (const auto& [key, v] : patch.as_object()) {
        if (v.is_null()) out.erase(key);
        else {
            const value* existing = out.if_contains(key);
            out[key] = mergePatch(existing ? *existing : value(nullptr), v);
        }
    }
    return out;
}

value strategicMergePatch(const value& original, const value& patch) {
    bool deleted = false;
    value out = strategic(original, patch, "", deleted);
    return deleted ? value(object()) : out;
}

value jsonPatch(const value& original, const value& operations) {
    if (!operations.is_array()) throw PatchError("json: cannot unmarshal object into Go value of type jsonpatch.Patch");
    value doc = original;
    for (const auto& item : operations.as_array()) {
        if (!item.is_object()) throw PatchError("invalid JSON patch operation");
        const auto& op = item.as_object();
        std::string kind = field(op, "op");
        std::string path = field(op, "path");
        const value* v = op.if_contains("value");
        if (kind == "add" || kind == "replace") {
            if (!v) throw PatchError("missing value for " + kind + " operation");
            addAt(doc, path, *v, kind == "replace");
        } else if (kind == "remove") {
            removeAt(doc, path);
        } else if (kind == "move") {
            value moved = removeAt(doc, field(op, "from"));
            addAt(doc, path, std::move(moved), false);
        } else if (kind == "copy") {
            auto from = pointer(field(op, "from"));
            value copied = *resolve(doc, from, from.size(), field(op, "from"));
            addAt(doc, path, std::move(copied), false);
        } else if (kind == "test") {
            auto tokens = pointer(path);
            const value* actual = resolve(doc, tokens, tokens.size(), path);
            if (!v || *actual != *v) throw PatchError("testing value " + path + " failed: test failed");
        } else {
            throw PatchError("Unexpected kind: " + kind);
        }
    }
    return doc;
}

}  // namespace kubetest
