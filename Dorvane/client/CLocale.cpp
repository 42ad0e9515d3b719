/*
 * Creates the locale once, on first use, and keeps it.
 */
#include "Dorvane/client/CLocale.h"

namespace dorvane::client {

locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace dorvane::client
