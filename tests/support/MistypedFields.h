// Members whose JSON type the kind's Go type cannot take (a number in ConfigMap.data, an object for a
// container's image, a list for labels), refused with the texts of the server's decoders: the JSON
// decoder's 400 on create and update, and the patch handlers' 422.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace kubetest {

// Throws 400: `ConfigMap in version "v1" cannot be handled as a ConfigMap: json: cannot unmarshal
// number into Go struct field ConfigMap.data of type string`.
void refuseMistypedBody(const ResourceType& type, const boost::json::object& body);

// Throws 422 for a patched object with a mistyped member. A strategic merge patch is converted from the
// patch's map (`patch: Invalid value: "map[data:map[a:1]]": cannot convert int64 to string`); a JSON or
// merge patch is decoded from the patched object's JSON.
void refuseMistypedPatch(const ResourceType& type, const boost::json::object& patched,
                         const boost::json::value& patch, bool strategic);

}  // namespace kubetest
