// The C locale, for number parsing that must not follow the user's decimal separator.
#pragma once

#include <clocale>

namespace dorvane::client {

locale_t cLocale();

} // namespace dorvane::client
