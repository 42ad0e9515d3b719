// A moment as the user's locale writes it: its date and time in the short forms, in local time.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <QString>

namespace dorvane::components::ui {

QString localeDateText(kube::Timestamp time);

} // namespace dorvane::components::ui
