// The one conversion of a JSON value into YAML text: what the YAML tab shows and edits, what its
// re-apply writes back, and what any other view that shows an object or a values map as YAML uses.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Platform/yaml/Node.h"

#include <optional>
#include <string>

namespace dorvane::editing {

// Mappings with their keys sorted by code point after canonical composition; strings that YAML 1.1
// would read as another type single-quoted; strings holding a line feed as literal blocks; integers
// exactly as the JSON spelled them (never through a double), other numbers whole below 1e15 as
// integers, else in their shortest exact form.
yaml::Node yamlNode(const client::JSONValue& value);

// One document: indent 2, line width 80, non-ASCII escaped, LF, no markers, tags or anchors of its
// own. Throws yaml::YamlError (emit) without partial text.
std::string writeYAMLDocument(const yaml::Node& root);

// writeYAMLDocument(yamlNode(value)); none when the writer fails.
std::optional<std::string> yamlText(const client::JSONValue& value);

// The YAML tab's rendering of an object: metadata.managedFields taken out unless asked for.
std::optional<std::string> renderYAML(const client::JSONValue& object, bool includeManagedFields);

// The value without metadata.managedFields; anything else is left as it is.
client::JSONValue withoutManagedFields(const client::JSONValue& object);

} // namespace dorvane::editing
