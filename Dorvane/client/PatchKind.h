// The three PATCH content types.
#pragma once

#include <string_view>

namespace dorvane::client {

enum class PatchKind { merge, strategicMerge, jsonPatch };

constexpr std::string_view contentType(PatchKind kind)
{
    switch (kind) {
    case PatchKind::merge: return "application/merge-patch+json";
    case PatchKind::strategicMerge: return "application/strategic-merge-patch+json";
    case PatchKind::jsonPatch: return "application/json-patch+json";
    }
    // Each enumerator returns above, so this is reached only by a PatchKind that holds some other
    // value, such as one made by a cast.
    return "application/json";
}

} // namespace dorvane::client
