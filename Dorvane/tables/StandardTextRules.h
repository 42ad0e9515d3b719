// The application's text rules: the fuzzy match score, the compact age and its reading back.
#pragma once

#include "Dorvane/tables/TextRules.h"

namespace dorvane::tables {

const TextRules& standardTextRules();

} // namespace dorvane::tables
