// A JSON document that does not have the shape a model expects: one error type for the client's wire
// models and the Kubernetes models alike.
#pragma once

#include "Platform/kube/models/DecodingError.h"

namespace dorvane::client {

using DecodingError = kube::DecodingError;

} // namespace dorvane::client
