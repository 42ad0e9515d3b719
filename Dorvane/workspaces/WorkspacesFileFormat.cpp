#include "Dorvane/workspaces/WorkspacesFileFormat.h"

#include "Platform/json/JsonParseOptions.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>

namespace dorvane::workspaces {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw WorkspacesFormatError(where + ": " + what);
}

// A present, non-null member; null counts as absent.
const boost::json::value* member(const boost::json::object& object, std::string_view key)
{
    const auto* found = object.if_contains(key);
    return found && !found->is_null() ? found : nullptr;
}

std::optional<std::string> optionalText(const boost::json::object& object, std::string_view key,
                                        const std::string& where)
{
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(where + "." + std::string(key), "expected a string");
    return std::string(value->get_string());
}

std::string requiredText(const boost::json::object& object, std::string_view key, const std::string& where)
{
    auto text = optionalText(object, key, where);
    if (!text)
        fail(where + "." + std::string(key), "a required value is missing");
    return std::move(*text);
}

WorkspaceID readID(const boost::json::object& object, const std::string& where)
{
    const auto text = optionalText(object, "id", where);
    if (!text)
        return freshWorkspaceID();
    const auto id = parseWorkspaceID(*text);
    if (!id)
        fail(where + ".id", "\"" + *text + "\" is not a UUID");
    return *id;
}

const boost::json::object& asObject(const boost::json::value& value, const std::string& where)
{
    if (!value.is_object())
        fail(where, "expected an object");
    return value.get_object();
}

WorkspacePane readPane(const boost::json::value& value, const std::string& where)
{
    const auto& object = asObject(value, where);
    WorkspacePane pane;
    pane.id = readID(object, where);
    pane.kindID = requiredText(object, "kindID", where);
    pane.namespaceName = optionalText(object, "namespace", where);
    pane.labelSelector = optionalText(object, "labelSelector", where);
    pane.fieldSelector = optionalText(object, "fieldSelector", where);
    pane.title = optionalText(object, "title", where);
    return pane;
}

Workspace readWorkspace(const boost::json::value& value, const std::string& where)
{
    const auto& object = asObject(value, where);
    Workspace workspace;
    workspace.id = readID(object, where);
    workspace.name = requiredText(object, "name", where);
    workspace.context = optionalText(object, "context", where);
    if (const auto* panes = member(object, "panes")) {
        if (!panes->is_array())
            fail(where + ".panes", "expected an array");
        std::size_t index = 0;
        for (const auto& pane : panes->get_array())
            workspace.panes.push_back(readPane(pane, where + ".panes[" + std::to_string(index++) + "]"));
    }
    if (const auto* presentation = member(object, "presentation")) {
        if (!presentation->is_bool())
            fail(where + ".presentation", "expected true or false");
        workspace.presentation = presentation->get_bool();
    }
    return workspace;
}

void putOptional(boost::json::object& object, std::string_view key, const std::optional<std::string>& text)
{
    if (text)
        object[key] = *text;
}

boost::json::object paneObject(const WorkspacePane& pane)
{
    boost::json::object object;
    object["id"] = workspaceIDText(pane.id);
    object["kindID"] = pane.kindID;
    putOptional(object, "namespace", pane.namespaceName);
    putOptional(object, "labelSelector", pane.labelSelector);
    putOptional(object, "fieldSelector", pane.fieldSelector);
    putOptional(object, "title", pane.title);
    return object;
}

boost::json::object workspaceObject(const Workspace& workspace)
{
    boost::json::object object;
    object["id"] = workspaceIDText(workspace.id);
    object["name"] = workspace.name;
    putOptional(object, "context", workspace.context);
    boost::json::array panes;
    for (const auto& pane : workspace.panes)
        panes.push_back(paneObject(pane));
    object["panes"] = std::move(panes);
    object["presentation"] = workspace.presentation;
    return object;
}

// Two spaces per level, "key" : value, object keys in byte (code point) order.
void writePretty(std::string& out, const boost::json::value& value, int depth)
{
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string closing(static_cast<std::size_t>(depth) * 2, ' ');
    if (value.is_object()) {
        const auto& object = value.get_object();
        if (object.empty()) {
            out += "{}";
            return;
        }
        std::vector<const boost::json::key_value_pair*> members;
        for (const auto& entry : object)
            members.push_back(&entry);
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
        out += "{\n";
        for (std::size_t i = 0; i < members.size(); ++i) {
            out += indent + boost::json::serialize(boost::json::value(members[i]->key())) + " : ";
            writePretty(out, members[i]->value(), depth + 1);
            out += i + 1 < members.size() ? ",\n" : "\n";
        }
        out += closing + "}";
    } else if (value.is_array()) {
        const auto& array = value.get_array();
        if (array.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < array.size(); ++i) {
            out += indent;
            writePretty(out, array[i], depth + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closing + "]";
    } else {
        out += boost::json::serialize(value);
    }
}

} // namespace

std::vector<Workspace> decodeWorkspaces(std::string_view text)
{
    boost::system::error_code error;
    const boost::json::value document = boost::json::parse(text, error, {}, jsonParseOptions());
    if (error)
        fail("the workspaces file", "it is not valid JSON (" + error.message() + ")");
    if (!document.is_array())
        fail("the workspaces file", "expected an array of workspaces");
    std::vector<Workspace> workspaces;
    std::size_t index = 0;
    for (const auto& element : document.get_array())
        workspaces.push_back(readWorkspace(element, "workspace " + std::to_string(index++)));
    return workspaces;
}

std::string encodeWorkspaces(const std::vector<Workspace>& workspaces)
{
    boost::json::array array;
    for (const auto& workspace : workspaces)
        array.push_back(workspaceObject(workspace));
    std::string out;
    writePretty(out, array, 0);
    out += '\n';
    return out;
}

} // namespace dorvane::workspaces
