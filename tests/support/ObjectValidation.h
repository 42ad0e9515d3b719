// The server's checks of a built-in object before it is stored: name formats, label keys and values,
// negative replica counts, a Service's immutable and well-formed clusterIP, a Node's taint keys, and
// fields no schema declares.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>

#include <string>
#include <vector>

namespace kubetest {

// Go's %q of a string: quoted, with quotes, backslashes and line breaks escaped.
std::string goQuoted(const std::string& text);

// Throws ApiError 422 (Invalid) listing every failed check as a cause; `current` is the stored object
// of an update, null on create.
void validateObject(const ResourceType& type, const boost::json::object& next, const boost::json::object* current);

// Paths ("spec.replicaz", "spec.template.spec.containers[0].imagez") of members the kind's schema
// does not declare; empty for kinds without a schema.
std::vector<std::string> unknownFields(const ResourceType& type, const boost::json::object& object);

}  // namespace kubetest
