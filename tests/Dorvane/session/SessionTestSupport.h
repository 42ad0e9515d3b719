// A cluster session's test bench: a temporary kubeconfig named by the session's KUBECONFIG,
// temporary user defaults, the test API server and a main loop the test runs.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace dorvane::testing {

class SessionBench : public ::testing::Test {
protected:
    SessionBench()
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-session-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        kubeconfig = folder / "config";
        defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    }

    ~SessionBench() override
    {
        // Work still in flight on the event-loop group completes onto the test's loop: let it end
        // before the loop goes.
        settle(io);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    ClusterSession::Environment environment() const
    {
        ClusterSession::Environment environment;
        environment.defaults = defaults;
        environment.variables = EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
        return environment;
    }

    std::shared_ptr<ClusterSession> newSession() { return ClusterSession::create(environment()); }

    // Starts the session's first load and lets its read of the kubeconfig come back.
    void load(ClusterSession& session, const std::optional<std::string>& context)
    {
        session.loadKubeConfig(context);
        EXPECT_TRUE(runUntil([&] { return !session.isReadingKubeConfig(); }));
    }

    // Reloads as the application does, and lets the read come back.
    void reload(ClusterSession& session)
    {
        onMain([&] { session.reload(); });
        EXPECT_TRUE(runUntil([&] { return !session.isReadingKubeConfig(); }));
    }

    // Runs the main loop until `done` holds; a generous bound keeps a broken test from hanging.
    template <typename Predicate>
    bool runUntil(Predicate done, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        return dorvane::testing::runUntil(io, std::move(done), bound);
    }

    // Runs `f` inside a handler of the main loop, as the application calls the session.
    template <typename F>
    void onMain(F f)
    {
        bool done = false;
        boost::asio::post(io, [&] {
            f();
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
    }

    // Lets the loop run for a while, for checks that something does not happen.
    void runFor(std::chrono::milliseconds duration) { dorvane::testing::runFor(io, duration); }

    bool connected(const ClusterSession& session) const
    {
        return session.phase() == ClusterSession::ConnectionPhase::connected() && session.discoveryComplete();
    }

    // Replaces the kubeconfig in one step, as editors and the context removal do.
    void writeKubeconfig(const std::string& text) const
    {
        const auto temporary = folder / ".config.tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
        }
        std::filesystem::rename(temporary, kubeconfig);
    }

    std::string kubeconfigText() const
    {
        std::ifstream in(kubeconfig, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The server's kubeconfig with `from` replaced by `to` (which must be there).
    std::string editedKubeconfig(const std::string& from, const std::string& to) const
    {
        std::string text = kubeconfigText();
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }

    // Tears the session down and waits until it and all of its tasks and watches are gone.
    void finish(std::shared_ptr<ClusterSession>& session)
    {
        std::weak_ptr<ClusterSession> weak = session;
        onMain([&] { session->teardown(); });
        EXPECT_TRUE(runUntil([&] { return session->runningTaskCount() == 0; }));
        onMain([&] { session.reset(); });
        EXPECT_TRUE(runUntil([&] { return weak.expired() && server.openWatches() == 0; }));
    }

    std::filesystem::path folder;
    std::filesystem::path kubeconfig;
    std::shared_ptr<UserDefaults> defaults;
    kubetest::TestApiServer server;
    boost::asio::io_context io;
    async::ScopedMainExecutor mainExecutor{io.get_executor()};
};

} // namespace dorvane::testing
