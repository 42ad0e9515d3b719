// The section builders of the workload kinds and their shared pod template card. Pure; each throws
// DecodingError when the object is not of its kind's shape (the dispatcher then shows nothing).
#pragma once

#include "Dorvane/sections/SectionFields.h"
#include "Dorvane/sections/SectionInput.h"
#include "Dorvane/sections/SectionModel.h"

#include <optional>

namespace dorvane::workloads {

using sections::SectionInput;
using sections::SectionModel;

SectionModel deploymentSections(const SectionInput& input);
SectionModel replicaSetSections(const SectionInput& input);
SectionModel statefulSetSections(const SectionInput& input);
SectionModel daemonSetSections(const SectionInput& input);

/// Hands the four builders above to the section list, which knows only their kinds.
void registerWorkloadSections();

/// The "Pod template" card of a workload's `spec.template`; none without a template or its spec.
std::optional<sections::SectionCard> podTemplateCard(const std::optional<sections::Fields>& workloadSpec);

} // namespace dorvane::workloads
