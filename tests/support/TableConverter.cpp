#include "tests/support/TableConverter.h"

#include "tests/support/HumanDuration.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace kubetest {

extern const char* const printerColumnsJson;

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

const object& recordedColumns() {
    static const object columns = boost::json::parse(printerColumnsJson).as_object();
    return columns;
}

// The columns of kinds the recorded list leaves out, as their printers define them; Name and Age as recorded.
const object& unrecordedColumns() {
    static const object columns = [] {
        const auto& namespaces = recordedColumns().at("/namespaces").as_array();
        const value& nameColumn = namespaces.at(0);
        const value& ageColumn = namespaces.at(2);
        auto column = [](const char* name, const char* type, const char* description) {
            return object{{"name", name}, {"type", type}, {"format", ""}, {"description", description}, {"priority", 0}};
        };
        object out;
        out["scheduling.k8s.io/priorityclasses"] = array{
            nameColumn,
            column("Value", "integer",
                   "value represents the integer value of this priority class. This is the actual priority that pods "
                   "receive when they have the name of this class in their pod spec."),
            column("Global-Default", "boolean",
                   "globalDefault specifies whether this PriorityClass should be considered as the default priority for "
                   "pods that do not have any priority class. Only one PriorityClass can be marked as `globalDefault`. "
                   "However, if more than one PriorityClasses exists with their `globalDefault` field set to true, the "
                   "smallest value of such global default PriorityClasses will be used as the default priority."),
            ageColumn,
            column("PreemptionPolicy", "string",
                   "preemptionPolicy is the Policy for preempting pods with lower priority. One of Never, "
                   "PreemptLowerPriority. Defaults to PreemptLowerPriority if unset.")};
        out["/componentstatuses"] = array{nameColumn, column("Status", "string", "Status of the component conditions"),
                                          column("Message", "string", "Message of the component conditions"),
                                          column("Error", "string", "Error of the component conditions")};
        return out;
    }();
    return columns;
}

// Evaluates the JSONPath subset printer columns use: ".a.b", "[0]", "[*]", "['key']" and
// "[?(@.field=="value")]". Returns every match.
std::vector<const value*> evaluatePath(const value& root, const std::string& path) {
    std::vector<const value*> current{&root};
    std::size_t at = 0;
    if (!path.empty() && path.front() == '{' && path.back() == '}') return evaluatePath(root, path.substr(1, path.size() - 2));
    while (at < path.size()) {
        std::vector<const value*> next;
        if (path[at] == '.') {
            ++at;
            std::size_t end = path.find_first_of(".[", at);
            std::string key = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? path.size() : end;
            if (key.empty()) continue;
            for (const auto* v : current)
                if (v->is_object())
                    if (const auto* found = v->as_object().if_contains(key)) next.push_back(found);
        } else if (path[at] == '[') {
            std::size_t end = path.find(']', at);
            if (end == std::string::npos) return {};
            std::string inside = path.substr(at + 1, end - at - 1);
            at = end + 1;
            for (const auto* v : current) {
                if (inside == "*") {
                    if (v->is_array())
                        for (const auto& item : v->as_array()) next.push_back(&item);
                    else if (v->is_object())
                        for (const auto& [k, item] : v->as_object()) next.push_back(&item);
                } else if (inside.size() >= 2 && (inside.front() == '\'' || inside.front() == '"')) {
                    std::string key = inside.substr(1, inside.size() - 2);
                    if (v->is_object())
                        if (const auto* found = v->as_object().if_contains(key)) next.push_back(found);
                } else if (inside.rfind("?(@.", 0) == 0 && v->is_array()) {
                    std::string filter = inside.substr(4, inside.size() - 5);
                    auto eq = filter.find("==");
                    if (eq == std::string::npos) continue;
                    std::string field = filter.substr(0, eq);
                    std::string expected = filter.substr(eq + 2);
                    if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\''))
                        expected = expected.substr(1, expected.size() - 2);
                    for (const auto& item : v->as_array())
                        if (item.is_object() && json::text(item.as_object(), field) == expected) next.push_back(&item);
                } else if (!inside.empty() && v->is_array()) {
                    try {
                        long index = std::stol(inside);
                        auto size = static_cast<long>(v->as_array().size());
                        if (index < 0) index += size;
                        if (index >= 0 && index < size) next.push_back(&v->as_array()[static_cast<std::size_t>(index)]);
                    } catch (const std::exception&) {
                    }
                }
            }
        } else {
            // A path without a leading dot: treat the first step as a key.
            std::size_t end = path.find_first_of(".[", at);
            std::string key = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? path.size() : end;
            for (const auto* v : current)
                if (v->is_object())
                    if (const auto* found = v->as_object().if_contains(key)) next.push_back(found);
        }
        current = std::move(next);
        if (current.empty()) break;
    }
    return current;
}

// Go's default text form for a scalar; compact JSON for objects and arrays.
std::string goText(const value& v) {
    if (v.is_string()) return std::string(v.as_string());
    if (v.is_bool()) return v.as_bool() ? "true" : "false";
    if (v.is_int64()) return std::to_string(v.as_int64());
    if (v.is_uint64()) return std::to_string(v.as_uint64());
    if (v.is_double()) {
        double d = v.as_double();
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        std::string text = boost::json::serialize(v);
        return text;
    }
    if (v.is_null()) return "";
    return json::write(v);
}

}  // namespace

TableConverter::TableConverter(const ResourceType& type) : type_(type) {
    const auto& recorded = recordedColumns();
    if (type.custom) {
        custom_ = true;
        const auto& crdDefault = recorded.at("crd-default").as_array();
        columns_.push_back(crdDefault.front());
        if (type.printerColumns.empty()) {
            columns_.push_back(crdDefault.at(1));
        } else {
            for (const auto& c : type.printerColumns) {
                if (!c.is_object()) continue;
                const auto& column = c.as_object();
                object out;
                out["name"] = json::text(column, "name");
                out["type"] = json::text(column, "type");
                out["format"] = json::text(column, "format");
                std::string description = json::text(column, "description");
                out["description"] = description.empty()
                                         ? "Custom resource definition column (in JSONPath format): " + json::text(column, "jsonPath")
                                         : description;
                out["priority"] = json::integer(column, "priority").value_or(0);
                columns_.push_back(out);
            }
        }
        return;
    }
    std::string key = type.group + "/" + type.resource;
    const auto* columns = recorded.if_contains(key);
    if (!columns) columns = unrecordedColumns().if_contains(key);
    if (columns) {
        columns_ = columns->as_array();
        printer_ = printerFor(key);
    }
    if (!printer_) {
        columns_ = recorded.at("default").as_array();
        printer_ = printerFor("default");
    }
}

PrintedRow TableConverter::customRow(const object& o, Clock::time_point now) const {
    PrintedRow row;
    row.cells.push_back(value(json::text(o, "metadata.name")));
    value root = o;
    if (type_.printerColumns.empty()) {
        row.cells.push_back(value(ageSince(json::text(o, "metadata.creationTimestamp"), now)));
        return row;
    }
    for (const auto& c : type_.printerColumns) {
        if (!c.is_object()) continue;
        std::string type = json::text(c.as_object(), "type");
        auto matches = evaluatePath(root, json::text(c.as_object(), "jsonPath"));
        if (matches.empty()) {
            row.cells.push_back(nullptr);
            continue;
        }
        const value& v = *matches.front();
        if (type == "string") {
            std::string text;
            for (std::size_t i = 0; i < matches.size(); ++i) {
                if (i > 0) text += ' ';
                text += goText(*matches[i]);
            }
            row.cells.push_back(value(text));
        } else if (type == "integer") {
            if (v.is_int64() || v.is_uint64()) row.cells.push_back(v);
            else if (v.is_double()) row.cells.push_back(static_cast<std::int64_t>(v.as_double()));
            else row.cells.push_back(nullptr);
        } else if (type == "number") {
            row.cells.push_back(v.is_number() ? v : value(nullptr));
        } else if (type == "boolean") {
            row.cells.push_back(v.is_bool() ? v : value(nullptr));
        } else if (type == "date") {
            if (!v.is_string()) row.cells.push_back(nullptr);
            else if (v.as_string().empty()) row.cells.push_back(value("<unknown>"));
            else if (!json::parseTimestamp(std::string(v.as_string()))) row.cells.push_back(value("<invalid>"));
            else row.cells.push_back(value(ageSince(std::string(v.as_string()), now)));
        } else {
            row.cells.push_back(value(goText(v)));
        }
    }
    return row;
}

void TableConverter::appendPartialMetadata(std::string& out, const object& o, const std::string& version) {
    out += R"({"kind":"PartialObjectMetadata","apiVersion":)";
    json::appendString(out, "meta.k8s.io/" + (version.empty() ? std::string("v1") : version));
    out += R"(,"metadata":)";
    if (const auto* metadata = o.if_contains("metadata")) json::append(out, *metadata);
    else out += "{}";
    out += '}';
}

void TableConverter::appendRow(std::string& out, const object& o, const OutputFormat& format, Clock::time_point now) const {
    PrintedRow printed = custom_ ? customRow(o, now) : printer_(o, now);
    out += R"({"cells":)";
    json::append(out, printed.cells);
    if (printed.conditions) {
        out += R"(,"conditions":)";
        json::append(out, *printed.conditions);
    }
    out += R"(,"object":)";
    if (format.includeObject == "None") {
        out += "null";
    } else if (format.includeObject == "Object") {
        if (o.contains("kind")) {
            json::append(out, o);
        } else {
            object withKind;
            withKind["kind"] = type_.kind;
            withKind["apiVersion"] = type_.apiVersion();
            for (const auto& [k, v] : o) withKind[k] = v;
            json::append(out, withKind);
        }
    } else {
        appendPartialMetadata(out, o, format.version);
    }
    out += '}';
}

std::string TableConverter::tableText(std::span<const object* const> objects, const object& listMeta,
                                      const OutputFormat& format, bool withColumns, Clock::time_point now) const {
    std::string out;
    // About what a row of a pod takes, so that the text seldom moves while it grows.
    out.reserve(1024 + objects.size() * 1024);
    out += R"({"kind":"Table","apiVersion":)";
    json::appendString(out, "meta.k8s.io/" + (format.version.empty() ? std::string("v1") : format.version));
    out += R"(,"metadata":)";
    json::append(out, listMeta);
    out += R"(,"columnDefinitions":)";
    if (withColumns) json::append(out, columns_);
    else out += "null";
    out += R"(,"rows":)";
    bool generic = !custom_ && (type_.resource == "roles" || type_.resource == "clusterroles" ||
                                type_.resource == "customresourcedefinitions" || !printerFor(type_.group + "/" + type_.resource));
    // The generic convertor never makes its row slice for an empty list.
    if (objects.empty() && generic) {
        out += "null}";
        return out;
    }
    out += '[';
    appendRows(out, objects, format, now);
    out += "]}";
    return out;
}

void TableConverter::appendRows(std::string& out, std::span<const object* const> objects, const OutputFormat& format,
                                Clock::time_point now) const {
    // Rows only read their objects, so a large list is printed in parts on several threads, each
    // into a text of its own, joined in order: a 50,000-pod list is otherwise a second of one core.
    constexpr std::size_t rowsPerPart = 2048;
    constexpr std::size_t mostParts = 4;
    auto printPart = [&](std::string& text, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i > 0) text += ',';
            appendRow(text, *objects[i], format, now);
        }
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::min({mostParts, cores, (objects.size() + rowsPerPart - 1) / rowsPerPart});
    if (parts <= 1) {
        printPart(out, 0, objects.size());
        return;
    }
    const std::size_t share = (objects.size() + parts - 1) / parts;
    std::vector<std::string> texts(parts - 1);
    std::vector<std::future<void>> others;
    for (std::size_t part = 1; part < parts; ++part)
        others.push_back(std::async(std::launch::async, [&, part] {
            auto& text = texts[part - 1];
            text.reserve(share * 1024);
            printPart(text, part * share, std::min(objects.size(), (part + 1) * share));
        }));
    printPart(out, 0, share);
    // Every part is waited for before a failure leaves: the others print into this frame's texts.
    std::exception_ptr failure;
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    for (const auto& text : texts) out += text;
}

}  // namespace kubetest
