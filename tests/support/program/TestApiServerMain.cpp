// dorvane-test-apiserver: the test API server as a program for manual runs and the kubectl checks.
//
//   dorvane-test-apiserver --listen 127.0.0.1:0 --kubeconfig-out /tmp/kubeconfig --scenario demo --churn 20
//   dorvane-test-apiserver --kubeconfig-out /tmp/kubeconfig --fleet 12    (or --scenario fleet)
//
// Prints the URL on the first line of standard output, then serves until SIGINT or SIGTERM.
#include "tests/support/TestApiServer.h"
#include "tests/support/fleet/FleetScenario.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

void printUsage(std::ostream& out) {
    out << "usage: dorvane-test-apiserver [--listen 127.0.0.1:PORT] [--kubeconfig-out PATH]\n"
        << "                              [--scenario demo|stuck|topology|pods:N] [--churn CHANGES_PER_SECOND]\n"
        << "                              [--event-rate EVENTS_PER_SECOND]  (demo only)\n"
        << "       dorvane-test-apiserver --fleet N|--scenario fleet --kubeconfig-out PATH\n"
        << "                              (a fleet of servers; N contexts, at least the standard 12)\n"
        << "Prints its URL on the first line of standard output, then serves until SIGINT or SIGTERM.\n";
}

int usage(const std::string& problem) {
    std::cerr << "dorvane-test-apiserver: " << problem << "\n";
    printUsage(std::cerr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kubetest::ServerOptions options;
    std::optional<std::string> kubeconfig;
    double churn = 0;
    double eventRate = 0;
    std::optional<std::size_t> fleet;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            printUsage(std::cout);
            return 0;
        }
        if (arg == "--listen") {
            auto v = value();
            if (!v) return usage("--listen needs an address");
            auto colon = v->rfind(':');
            std::string host = colon == std::string::npos ? *v : v->substr(0, colon);
            if (host != "127.0.0.1" && host != "localhost") return usage("it listens on 127.0.0.1 only");
            std::string port = colon == std::string::npos ? "0" : v->substr(colon + 1);
            if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(port) > 65535)
                return usage("bad port \"" + port + "\"");
            options.port = static_cast<std::uint16_t>(std::stoul(port));
        } else if (arg == "--kubeconfig-out") {
            kubeconfig = value();
            if (!kubeconfig) return usage("--kubeconfig-out needs a path");
        } else if (arg == "--scenario") {
            auto v = value();
            if (!v) return usage("--scenario needs a name");
            options.scenario = *v;
        } else if (arg == "--fleet") {
            auto v = value();
            if (!v || v->empty() || v->size() > 4 || v->find_first_not_of("0123456789") != std::string::npos)
                return usage("--fleet needs a number of contexts");
            fleet = std::stoul(*v);
        } else if (arg == "--churn") {
            auto v = value();
            char* end = nullptr;
            if (!v || (churn = std::strtod(v->c_str(), &end), *end != '\0') || churn < 0)
                return usage("--churn needs a number of changes per second");
        } else if (arg == "--event-rate") {
            auto v = value();
            char* end = nullptr;
            if (!v || (eventRate = std::strtod(v->c_str(), &end), *end != '\0') || eventRate < 0)
                return usage("--event-rate needs a number of events per second");
        } else {
            return usage("unknown argument \"" + arg + "\"");
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads start, so that only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (options.scenario == "fleet" && !fleet) fleet = kubetest::FleetScenario::standardContexts().size();
    if (fleet) {
        if (!kubeconfig) return usage("the fleet needs --kubeconfig-out");
        try {
            const std::size_t standard = kubetest::FleetScenario::standardContexts().size();
            kubetest::FleetScenario scenario({*fleet > standard ? *fleet - standard : 0, 0});
            scenario.writeKubeconfig(*kubeconfig);
            std::cout << scenario.servers().front()->url() << std::endl;
            int received = 0;
            sigwait(&signals, &received);
        } catch (const std::exception& error) {
            std::cerr << "dorvane-test-apiserver: " << error.what() << "\n";
            return 1;
        }
        return 0;
    }

    try {
        kubetest::TestApiServer server(options);
        if (kubeconfig) server.writeKubeconfig(*kubeconfig);
        if (churn > 0) server.setChurn(churn);
        if (eventRate > 0) {
            if (options.scenario != "demo") return usage("--event-rate needs --scenario demo");
            server.setEventRate(eventRate);
        }
        std::cout << server.url() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "dorvane-test-apiserver: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
