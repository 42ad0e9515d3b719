// A fleet of API servers on 127.0.0.1 and one kubeconfig whose contexts reach them: healthy servers
// of different sizes and versions, one with NotReady nodes, one with crash-looping pods and warning
// events, one with more than 2,000 pods; one refusing the credentials (401), a CA the kubeconfig does
// not trust, a closed port, a ".invalid" host, a server that accepts and never answers, a client
// certificate that ends in 3 days and an exec credential plugin.
#pragma once

#include "tests/support/TestApiServer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kubetest {

class FleetScenario {
public:
    struct Options {
        // More contexts beyond the standard dozen: healthy ones on the small server, and ones on the
        // server that never answers.
        std::size_t extraHealthy = 0;
        std::size_t extraSilent = 0;
    };

    // The standard contexts, in name order.
    static const std::vector<std::string>& standardContexts();

    explicit FleetScenario(Options options);
    FleetScenario() : FleetScenario(Options{}) {}
    ~FleetScenario();
    FleetScenario(const FleetScenario&) = delete;
    FleetScenario& operator=(const FleetScenario&) = delete;

    // The kubeconfig of every context (mode 0600), "prod-eu-1" current.
    void writeKubeconfig(const std::filesystem::path& path) const;
    // The kubeconfig text, for tests that edit it.
    std::string kubeconfigText() const;

    // Every server that answers, and the one that never does.
    std::vector<TestApiServer*> servers() const;
    TestApiServer& silentServer() const;
    // The server a context's requests go to; null for the closed port and the ".invalid" host.
    TestApiServer* serverOf(const std::string& context) const;
    std::size_t contextCount() const;

private:
    struct Entry;
    std::vector<std::unique_ptr<TestApiServer>> servers_;
    std::vector<Entry> entries_;
    std::uint16_t closedPort_ = 0;
    Options options_;
};

}  // namespace kubetest
