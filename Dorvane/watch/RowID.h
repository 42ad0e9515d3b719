// The one id by which the lists, the window's selection and the inspector name a listed object.
#pragma once

#include "Platform/kube/models/ObjectMeta.h"

#include <string>

namespace dorvane::watch {

/// The UID when it is not empty, else "<namespace>/<name>" (an absent part empty): objects a
/// server lists with an empty UID still have ids of their own.
std::string rowID(const kube::ObjectMeta& meta);

} // namespace dorvane::watch
