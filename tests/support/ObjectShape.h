// Keeps stored objects in the member order the server writes (kind, apiVersion, metadata, spec,
// status) and fills what the server fills on create.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>

#include <string>

namespace kubetest::shape {

// kind and apiVersion first, then metadata in the server's member order, then the rest.
boost::json::object ordered(const ResourceType& type, const boost::json::object& object);
// Fills uid, creationTimestamp, generation and the kind's defaults of a new object.
void fillNew(const ResourceType& type, boost::json::object& object);
// For lists of built-in kinds, whose items carry no kind and apiVersion.
boost::json::object withoutKind(const boost::json::object& object);
// The same as JSON text appended to `out`, without copying the object.
void appendWithoutKind(std::string& out, const boost::json::object& object);
bool specChanged(const boost::json::object& before, const boost::json::object& after);

}  // namespace kubetest::shape
