// How the Helm views write a moment, in local time: the release list's spoken dates in the
// locale's numeric form, the detail's dates with the abbreviated month; both with the short time.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <string>

namespace dorvane::helm::ui {

/// The locale's abbreviated date and short time ("Mar 5, 2024 10:11").
std::string abbreviatedDateText(kube::Timestamp time);
/// The locale's numeric date and short time.
std::string numericDateText(kube::Timestamp time);

} // namespace dorvane::helm::ui
