// Where the recorded Kubernetes documents of tests/fixtures/k8s are.
#pragma once

#include <filesystem>

namespace dorvane::testing {

// Defined in one file per test program, so that the checkout's path reaches no other file's compile
// command and a second checkout's build can share the compiler cache.
std::filesystem::path fixturesDirectory();

} // namespace dorvane::testing
