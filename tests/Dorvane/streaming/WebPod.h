// The running pod the exec tests open a shell in: "web" in "default", container "app".
#pragma once

namespace dorvane::testing {

inline constexpr const char* webPod = R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
    "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})";

} // namespace dorvane::testing
