// A cluster session against a test API server for the benchmarks: a folder of its own for the
// kubeconfig and the user defaults, the main loop the benchmark runs, and a teardown that lets the
// session's tasks end before the loop goes.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace benchsupport {

// Runs the loop until `done` holds or `bound` has passed; whether it holds.
template <typename Predicate>
bool runUntil(boost::asio::io_context& io, Predicate done, std::chrono::seconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        io.run_for(std::chrono::milliseconds(1));
        io.restart();
    }
    return true;
}

class BenchSession {
public:
    BenchSession(kubetest::TestApiServer& server, const std::string& name)
    {
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("dorvane-" + name + "-bench-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        server.writeKubeconfig(folder_ / "config");
    }

    ~BenchSession()
    {
        if (session_) {
            session_->teardown();
            runUntil(io, [&] { return session_->runningTaskCount() == 0; });
            session_.reset();
        }
        io.run_for(std::chrono::milliseconds(200));
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Connects to the server's "admin" context and waits for its discovery.
    const std::shared_ptr<dorvane::ClusterSession>& connect()
    {
        dorvane::ClusterSession::Environment environment;
        environment.defaults = std::make_shared<dorvane::UserDefaults>(folder_ / "defaults.json");
        environment.variables =
            dorvane::EnvironmentVariables({{"KUBECONFIG", (folder_ / "config").string()}, {"HOME", folder_.string()}});
        session_ = dorvane::ClusterSession::create(environment);
        session_->loadKubeConfig("admin");
        runUntil(io, [&] { return session_->discoveryComplete(); });
        return session_;
    }

    boost::asio::io_context io;

private:
    dorvane::async::ScopedMainExecutor main_{io.get_executor()};
    std::filesystem::path folder_;
    std::shared_ptr<dorvane::ClusterSession> session_;
};

} // namespace benchsupport
