// One recorded YAML write conflict: the live object as fetched after the server refused the write,
// and the draft as it was then.
#pragma once

#include "Dorvane/yaml/SecretMasking.h"

#include <string>

namespace dorvane::editing {

struct ConflictState {
    std::string id;        // fresh per recorded conflict: a new one replaces the view of the last
    std::string liveYAML;  // the live object as YAML, without managed fields
    std::string liveRV;    // its metadata.resourceVersion when that is a string, else ""
    std::string draftYAML; // the draft when the conflict was recorded
    // What the masks of a Secret's draft stand for on the live version, for the re-apply.
    SecretMasking::Values liveSecretValues;
};

} // namespace dorvane::editing
