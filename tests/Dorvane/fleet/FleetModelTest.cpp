#include "Dorvane/fleet/FleetModel.h"

#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/fleet/FleetFixtureDirectory.h"
#include "tests/Dorvane/fleet/FleetTestProbes.h"
#include "tests/checks/FixturesDirectory.h"
#include "tests/support/Json.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

namespace dorvane::fleet {
namespace {

using dorvane::testing::drain;
using testing::ScratchFolder;

std::string kubeconfigWith(std::initializer_list<const char*> names)
{
    std::string text = "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster: {server: \"https://127.0.0.1:1\"}\n"
                       "- name: empty\n  cluster: {}\nusers:\n- name: u\n  user: {token: t}\ncontexts:\n";
    for (const char* name : names)
        text += std::string("- name: ") + name + "\n  context: {cluster: " + (std::string(name) == "broken" ? "empty" : "c") +
                ", user: u}\n";
    return text;
}

class FleetModelTest : public ::testing::Test {
protected:
    FleetModelTest()
    {
        FleetModel::Options options;
        options.environment = EnvironmentVariables({{"KUBECONFIG", file.string()}, {"HOME", folder.path().string()}});
        options.probe = testing::gatedProbes(gate);
        model = FleetModel::create(std::move(options), io.get_executor());
    }
    ~FleetModelTest() override
    {
        model->stopProbing();
        for (auto& [name, timer] : gate->waiting)
            timer->cancel();
        drain(io);
        model.reset();
        drain(io);
    }

    void finish(const std::string& name)
    {
        ASSERT_TRUE(gate->release(name)) << name;
        drain(io);
    }
    bool isProbing(const std::string& name) const
    {
        const auto found = model->states().find(name);
        return found != model->states().end() && std::holds_alternative<FleetModel::Probing>(found->second);
    }

    boost::asio::io_context io;
    dorvane::testing::SettleOnExit settle{io};
    ScratchFolder folder;
    std::filesystem::path file = folder / "config";
    std::shared_ptr<testing::ProbeGate> gate = std::make_shared<testing::ProbeGate>();
    std::shared_ptr<FleetModel> model;
};

TEST_F(FleetModelTest, LoadListsContextsByNameProbesThemAndRecordsEachOutcome)
{
    ScratchFolder::write(file, kubeconfigWith({"b-2", "a", "broken", "b-10"}));
    model->load();
    std::vector<std::string> names;
    for (const auto& context : model->contexts())
        names.push_back(context.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b-2", "b-10", "broken"}));
    drain(io);
    ASSERT_TRUE(model->states().count("broken"));
    EXPECT_TRUE(std::holds_alternative<FleetModel::Unreachable>(model->states().at("broken")));
    EXPECT_TRUE(isProbing("a"));
    finish("a");
    ASSERT_TRUE(std::holds_alternative<FleetModel::Reachable>(model->states().at("a")));
    EXPECT_EQ(std::get<FleetModel::Reachable>(model->states().at("a")).snapshot.serverVersion, "a");
}

TEST_F(FleetModelTest, AMissingFileKeepsTheErrorAndLaterProbesChangeNothing)
{
    model->load();
    ASSERT_TRUE(model->loadError());
    EXPECT_NE(model->loadError()->find(file.string()), std::string::npos);
    EXPECT_TRUE(model->contexts().empty());
    model->setStopped(true);
    model->probeAll();
    EXPECT_TRUE(model->stopped());
    drain(io);
    EXPECT_TRUE(gate->started.empty());
}

TEST_F(FleetModelTest, ReprobeIgnoresUnknownNamesAndAStoppedWindow)
{
    ScratchFolder::write(file, kubeconfigWith({"a"}));
    model->load();
    drain(io);
    finish("a");
    model->reprobe("nobody");
    model->stopProbing();
    model->reprobe("a");
    drain(io);
    EXPECT_EQ(gate->started.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FleetModel::Reachable>(model->states().at("a")));
}

TEST_F(FleetModelTest, StoppingLeavesProbingStatesAndAProbeAllAfterwardsRecordsOnlyNewResults)
{
    ScratchFolder::write(file, kubeconfigWith({"a", "b"}));
    model->load();
    drain(io);
    model->stopProbing();
    drain(io);
    EXPECT_TRUE(isProbing("a"));
    model->probeAll();
    drain(io);
    EXPECT_FALSE(model->stopped());
    finish("b");
    EXPECT_TRUE(std::holds_alternative<FleetModel::Reachable>(model->states().at("b")));
    EXPECT_TRUE(isProbing("a"));
}

TEST_F(FleetModelTest, RefreshForgetsGoneContextsAndLeavesNewOnesUnprobed)
{
    ScratchFolder::write(file, kubeconfigWith({"a", "b", "c"}));
    model->load();
    drain(io);
    finish("a");
    ScratchFolder::write(file, kubeconfigWith({"a", "c", "d"}));
    model->refreshContexts();
    drain(io);
    EXPECT_FALSE(model->states().count("b"));
    EXPECT_FALSE(model->states().count("d"));
    EXPECT_TRUE(std::holds_alternative<FleetModel::Reachable>(model->states().at("a")));
    // b's probe was cancelled and never reported; c still runs.
    EXPECT_FALSE(gate->release("b") && (drain(io), model->states().count("b")));
    finish("c");
    EXPECT_TRUE(std::holds_alternative<FleetModel::Reachable>(model->states().at("c")));
    std::filesystem::remove(file);
    model->refreshContexts();
    EXPECT_EQ(model->contexts().size(), 3u);
    EXPECT_FALSE(model->loadError());
}

TEST_F(FleetModelTest, ExpiryComesFromInlineDataElseFromAFileRelativeToTheKubeconfigOrHome)
{
    const auto fixtures = dorvane::testing::fixturesDirectory() / "fleet";
    std::filesystem::create_directories(folder / "certs");
    std::filesystem::copy_file(fixtures / "bundle.pem", folder / "certs" / "bundle.pem");
    std::filesystem::copy_file(fixtures / "second.pem", folder / "home.pem");
    const auto first = ScratchFolder::read(fixtures / "first.pem");
    ScratchFolder::write(file, "clusters:\n- name: c\n  cluster: {server: \"https://127.0.0.1:1\"}\nusers:\n"
                               "- name: inline\n  user: {client-certificate-data: \"" + kubetest::json::base64(first) +
                               "\", client-certificate: home.pem}\n"
                               "- name: relative\n  user: {client-certificate: certs/bundle.pem}\n"
                               "- name: home\n  user: {client-certificate: \"~/home.pem\"}\n"
                               "- name: missing\n  user: {client-certificate: nothing.pem}\n"
                               "contexts:\n"
                               "- {name: inline, context: {cluster: c, user: inline}}\n"
                               "- {name: relative, context: {cluster: c, user: relative}}\n"
                               "- {name: home, context: {cluster: c, user: home}}\n"
                               "- {name: missing, context: {cluster: c, user: missing}}\n"
                               "- {name: nobody, context: {cluster: c, user: ghost}}\n");
    model->load();
    const auto at = [](const char* text) { return kube::parseIso8601(text).value(); };
    EXPECT_EQ(model->clientCertExpiry(), (std::map<std::string, kube::Timestamp>{{"home", at("2032-03-01T03:45:03Z")},
                                                                                 {"inline", at("2029-06-05T03:45:03Z")},
                                                                                 {"relative", at("2029-06-05T03:45:03Z")}}));
}

} // namespace
} // namespace dorvane::fleet
