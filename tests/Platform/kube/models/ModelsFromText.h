// Models and instants written in a test as the API server sends them: JSON and ISO 8601 text.
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/Pod.h"

#include <boost/json/parse.hpp>

namespace dorvane::kube::testing {

inline Pod podFrom(const char* json) { return Pod::fromJSON(boost::json::parse(json)); }

inline Timestamp at(const char* iso) { return *parseIso8601(iso); }

} // namespace dorvane::kube::testing
