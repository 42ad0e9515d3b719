// What the test API server recorded of one collection's list and watch requests.
#pragma once

#include "tests/support/TestApiServer.h"

#include <string>
#include <vector>

namespace dorvane::watch::testing {

// The requests to `path` that carry the "watch" parameter, or those that do not.
inline std::vector<kubetest::RecordedRequest> requestsTo(const kubetest::TestApiServer& server,
                                                         const std::string& path, bool watches)
{
    std::vector<kubetest::RecordedRequest> out;
    for (const auto& r : server.requests())
        if (r.path == path && r.query.count("watch") == (watches ? 1u : 0u))
            out.push_back(r);
    return out;
}

} // namespace dorvane::watch::testing
