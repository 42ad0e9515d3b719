// The certificate inventory of a session connected to the demo cluster of the test API server, with
// its user defaults and kubeconfig in a temporary folder, run on an io_context of the test's own.
#pragma once

#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace dorvane::certificates {

using namespace std::chrono_literals;

class DemoInventoryTest : public ::testing::Test {
protected:
    DemoInventoryTest()
    {
        folder = std::filesystem::temp_directory_path() / ("dorvane-certs-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        server.writeKubeconfig(folder / "config");
        defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        tasks.emplace(io.get_executor());
    }
    ~DemoInventoryTest() override
    {
        tasks->cancelAll();
        EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return tasks->runningCount() == 0; }));
        tasks.reset();
        model.reset();
        if (session) {
            session->teardown();
            EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return session->runningTaskCount() == 0; }));
            session.reset();
        }
        dorvane::testing::settle(io);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void connect(const std::string& context)
    {
        ClusterSession::Environment environment;
        environment.defaults = defaults;
        environment.variables =
            EnvironmentVariables({{"KUBECONFIG", (folder / "config").string()}, {"HOME", folder.string()}});
        session = ClusterSession::create(environment);
        session->loadKubeConfig(context);
        ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return session->discoveryComplete(); }, 30s));
        model = CertificatesModel::create(session);
    }

    void scanOnce()
    {
        const auto before = model->completedScans();
        tasks->spawn(model->scan(), "scan");
        ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->completedScans() > before && !model->isScanning(); }, 30s));
    }

    const CertRecord& record(const std::string& id)
    {
        const auto* found = model->record(id);
        if (!found)
            throw std::runtime_error("no record " + id);
        return *found;
    }

    CertExpiryBand band(const std::string& id) { return record(id).expiryBand(*model->lastScan()); }

    CertSourceCoverage::State coverage(const std::string& id)
    {
        for (const auto& entry : model->coverage())
            if (entry.id == id)
                return entry.state;
        throw std::runtime_error("no coverage " + id);
    }

    boost::asio::io_context io;
    async::ScopedMainExecutor main{io.get_executor()};
    kubetest::TestApiServer server{{.scenario = "demo"}};
    std::filesystem::path folder;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<ClusterSession> session;
    std::shared_ptr<CertificatesModel> model;
    std::optional<async::OwnedTasks> tasks;
};

} // namespace dorvane::certificates
