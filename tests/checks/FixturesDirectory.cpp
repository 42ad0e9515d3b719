#include "tests/checks/FixturesDirectory.h"

namespace dorvane::testing {

std::filesystem::path fixturesDirectory() { return DORVANE_FIXTURES_DIR; }

} // namespace dorvane::testing
