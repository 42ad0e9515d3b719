// A cluster session against the test API server for view tests: the session's tasks run on Qt's
// event loop, as in the application, so one loop drives the views and the session alike.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace dorvane::test {

class UiSessionBench : public ::testing::Test {
protected:
    // `options` chooses the server's scenario ("demo" for a living cluster).
    explicit UiSessionBench(kubetest::ServerOptions options = {}) : server(options)
    {
        uiApplication();
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-ui-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        kubeconfig = folder / "config";
        defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    }

    ~UiSessionBench() override
    {
        if (session) {
            std::weak_ptr<ClusterSession> weak = session;
            session->teardown();
            waitUntil([&] { return session->runningTaskCount() == 0; }, 10000);
            session.reset();
            waitUntil([&] { return weak.expired(); }, 10000);
        }
        pump(100); // let work still in flight come back before the loop goes
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Starts a session of `context` ("token": full rights, "restricted": reads only), which
    // connects on the loop.
    void startSession(const char* context = "token")
    {
        server.writeKubeconfig(kubeconfig);
        ClusterSession::Environment environment;
        environment.defaults = defaults;
        environment.variables = EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
        environment.portForwards = portForwards;
        session = ClusterSession::create(environment);
        session->loadKubeConfig(std::string(context));
    }

    // Starts a session of `context` and waits until it is connected and has discovered the kinds.
    void connect(const char* context = "token")
    {
        startSession(context);
        ASSERT_TRUE(waitUntil([&] {
            return session->phase() == ClusterSession::ConnectionPhase::connected() && session->discoveryComplete() &&
                   session->metrics().available().has_value();
        }));
    }

    static void pump(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // How the session's forwards start their listeners; a test may wrap the real ones.
    PortForwardCenter::Environment portForwards = PortForwardCenter::Environment::standard();
    std::filesystem::path folder;
    std::filesystem::path kubeconfig;
    std::shared_ptr<UserDefaults> defaults;
    kubetest::TestApiServer server;
    ui::QtMainLoop loop;
    async::ScopedMainExecutor mainExecutor{boost::asio::any_io_executor(loop.executor())};
    std::shared_ptr<ClusterSession> session; // last: goes first
};

} // namespace dorvane::test
