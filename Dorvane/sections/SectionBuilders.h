// The section builders of the resource kinds: each turns one decoded object into the blocks its
// detail sections show. Pure; each throws DecodingError when the object is not of its kind's shape
// (the dispatcher then shows nothing).
#pragma once

#include "Dorvane/sections/SectionInput.h"
#include "Dorvane/sections/SectionModel.h"

#include <cstdint>
#include <string>

namespace dorvane::sections {

SectionModel cronJobSections(const SectionInput& input);
SectionModel jobSections(const SectionInput& input);
SectionModel nodeSections(const SectionInput& input);
SectionModel namespaceSections(const SectionInput& input);
SectionModel secretSections(const SectionInput& input);
SectionModel configMapSections(const SectionInput& input);
SectionModel serviceSections(const SectionInput& input);
SectionModel ingressSections(const SectionInput& input);
SectionModel persistentVolumeClaimSections(const SectionInput& input);
SectionModel persistentVolumeSections(const SectionInput& input);

/// "<n> B", then "%.1f KiB" and "%.1f MiB", with a point whatever the locale.
std::string formatByteSize(std::int64_t bytes);

/// The owned-pods card of a selector: none without selector text, since an empty selector would
/// match every pod.
std::optional<RelatedObjectsBlock> ownedPodsBlock(const std::optional<std::string>& namespaceName,
                                                  const std::optional<std::string>& selectorText);

} // namespace dorvane::sections
