// Where the recorded Kubernetes documents of tests/fixtures/k8s are.
#pragma once

#include <filesystem>

namespace dorvane::testing {

// Defined in one file per test program, so that the checkout's path reaches no other file's compile
// command and a second checkout's build can share the compiler cache.
std::filesystem::path fixturesDirectory();

// The kubeconfig files that the loaders and the YAML round trip read.
inline std::filesystem::path kubeconfigFixtures() { return fixturesDirectory() / "kubeconfig"; }

} // namespace dorvane::testing
