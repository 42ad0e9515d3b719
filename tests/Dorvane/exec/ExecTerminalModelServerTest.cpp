// The model's shell against the test API server: the request it sends, a prompt, typed input, the
// end of the shell and a refused upgrade.
#include "Dorvane/exec/ExecTerminalModel.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/streaming/ExecPodFixture.h"

#include <gtest/gtest.h>

namespace {

using dorvane::exec::ExecTerminalModel;
using Kind = ExecTerminalModel::Phase::Kind;

class ExecTerminalModelServerTest : public streamingtest::ExecPodFixture {
protected:
    ExecTerminalModelServerTest()
    {
        model->select({"token", "pods", "uid-web"}, &clientObject);
        model->adoptContainers({"app"});
        // Selecting renews the terminal: the surface binds the controller that will show the shell.
        auto controller = model->controller();
        controller->currentSizeImpl = [] { return sorinex::SorinexTerminalSize{100, 30, 8, 16}; };
        controller->processRemoteOutputImpl = [this](std::string_view bytes) { screen += bytes; };
        model->setVisible(true);
    }
    bool runUntil(const std::function<bool()>& done) { return dorvane::testing::runUntil(io, done); }
    void type(std::string_view keys) { model->controller()->onTransportWrite(keys); }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    dorvane::testing::SettleOnExit settled{io};
    int clientObject = 0;
    std::string screen;
    std::shared_ptr<ExecTerminalModel> model = ExecTerminalModel::create();
};

TEST_F(ExecTerminalModelServerTest, RunsAnInteractiveShellUntilItExits)
{
    model->connectIfNeeded(config, "default", "web", "app");
    ASSERT_TRUE(runUntil([&] { return screen.find("$ ") != std::string::npos; })) << screen;
    EXPECT_EQ(model->phase().kind, Kind::running);
    type("echo hi\r");
    ASSERT_TRUE(runUntil([&] { return screen.find("hi\r\n$ ") != std::string::npos; })) << screen;
    type("stty size\r");
    EXPECT_TRUE(runUntil([&] { return screen.find("30 100") != std::string::npos; })) << screen;
    type("exit 3\r");
    ASSERT_TRUE(runUntil([&] { return model->phase().kind == Kind::ended; }));
    EXPECT_EQ(model->phase().text, "exit 3");

    bool sent = false;
    for (const auto& request : server.requests())
        if (request.path == "/api/v1/namespaces/default/pods/web/exec") {
            sent = true;
            EXPECT_EQ(request.rawQuery, "command=%2Fbin%2Fsh&command=-c&command=command%20-v%20bash%20%3E%2Fdev%2Fnull%"
                                        "202%3E%261%20%26%26%20exec%20bash%20%7C%7C%20exec%20sh&container=app&stdin="
                                        "true&stdout=true&stderr=false&tty=true");
        }
    EXPECT_TRUE(sent);
}

TEST_F(ExecTerminalModelServerTest, ANamespaceTheServerDoesNotKnowFailsWithTheServersText)
{
    model->connectIfNeeded(config, "elsewhere", "web", "app");
    ASSERT_TRUE(runUntil([&] { return model->phase().kind == Kind::failed; }));
    EXPECT_EQ(model->phase().text, "WebSocket upgrade declined: HTTP 404: pods \"web\" not found");
}

} // namespace
