// A shell transport the test drives by hand, and a model whose attempts open such transports once
// the test lets them through, on a test io_context standing in for the main thread.
#pragma once

#include "Dorvane/exec/ExecTerminalModel.h"
#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace exectest {

class FakeTransport final : public dorvane::streaming::ExecTerminalTransport {
public:
    FakeTransport()
        : events_(dorvane::streaming::ExecEventStream::create(
              64 << 20, [](const dorvane::streaming::ExecEvent& event) { return event.bytes.size(); }))
    {
    }
    const std::shared_ptr<dorvane::streaming::ExecEventStream>& events() const override { return events_; }
    void write(std::string bytes) override { writes.push_back(std::move(bytes)); }
    void resize(int width, int height) override { sizes.emplace_back(width, height); }
    void close() override { ++closes; }

    void output(std::string bytes) { events_->putNow(dorvane::streaming::ExecEvent::output(std::move(bytes))); }
    void exit(dorvane::streaming::ExecExitStatus status)
    {
        events_->putNow(dorvane::streaming::ExecEvent::exited(std::move(status)));
        events_->finish();
    }

    std::vector<std::string> writes;
    std::vector<std::pair<int, int>> sizes;
    int closes = 0;

private:
    std::shared_ptr<dorvane::streaming::ExecEventStream> events_;
};

// Where an attempt waits for the test. It takes no cancellation, as a connection that completes
// its upgrade just as it is abandoned does not: the model must close what arrives late.
class Gate {
public:
    template <typename Token>
    auto wait(Token&& token)
    {
        return boost::asio::async_initiate<Token, void()>(
            [this](auto handler) {
                auto held = std::make_shared<decltype(handler)>(std::move(handler));
                release_ = [held] {
                    auto executor = boost::asio::get_associated_executor(*held);
                    boost::asio::post(executor, [held] { (*held)(); });
                };
            },
            token);
    }
    void putNow(int)
    {
        if (auto release = std::exchange(release_, nullptr))
            release();
    }
    // Drops a wait never answered, and with it the coroutine waiting (which holds this gate).
    void drop() { release_ = nullptr; }

private:
    std::function<void()> release_;
};

// One connection attempt the test has not answered yet.
struct PendingOpen {
    std::string namespaceName, pod, container;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::exception_ptr failure;
};

class ModelFixture : public testing::Test {
protected:
    ModelFixture()
    {
        model = dorvane::exec::ExecTerminalModel::create(
            {}, [this](dorvane::kube::ClientConfiguration, std::string ns, std::string pod, std::string container)
                    -> boost::asio::awaitable<std::shared_ptr<dorvane::streaming::ExecTerminalTransport>> {
                auto open = std::make_shared<PendingOpen>();
                open->namespaceName = ns;
                open->pod = pod;
                open->container = container;
                opens.push_back(open);
                co_await open->gate->wait(boost::asio::use_awaitable);
                if (open->failure)
                    std::rethrow_exception(open->failure);
                co_return open->transport;
            });
    }

    ~ModelFixture() override
    {
        model.reset();
        for (auto& open : opens)
            open->gate->drop();
        run();
    }

    void run() { dorvane::testing::drain(io); }
    // The terminal as a bound surface of `columns` x `rows` shows it: output goes to `screen`.
    void bindSurface(std::int64_t columns = 80, std::int64_t rows = 24)
    {
        auto controller = model->controller();
        size = sorinex::SorinexTerminalSize{columns, rows, 8, 16};
        controller->currentSizeImpl = [this] { return size; };
        controller->processRemoteOutputImpl = [this](std::string_view bytes) { screen += bytes; };
        controller->surfaceSizeDidChange(*size);
    }
    void resizeSurface(std::int64_t columns, std::int64_t rows)
    {
        size = sorinex::SorinexTerminalSize{columns, rows, 8, 16};
        model->controller()->surfaceSizeDidChange(*size);
        run();
    }
    // Selects the pod, visits its tab and shows it.
    void visit(std::vector<std::string> containers = {"app"})
    {
        model->select(identity, connection);
        model->adoptContainers(containers);
        model->setVisible(true);
    }
    void connect() { model->connectIfNeeded(config, "default", "web", model->container()); }
    // Visit, connect and let the attempt through: a running shell.
    std::shared_ptr<FakeTransport> runShell()
    {
        visit();
        bindSurface();
        connect();
        run();
        EXPECT_EQ(opens.size(), 1u);
        opens.back()->gate->putNow(1);
        run();
        EXPECT_EQ(model->phase().kind, dorvane::exec::ExecTerminalModel::Phase::Kind::running);
        return opens.back()->transport;
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    dorvane::kube::ClientConfiguration config;
    dorvane::watch::DetailIdentity identity{"kind-dev", "pods", "uid-web"};
    int clientObject = 0;
    dorvane::exec::ExecTerminalModel::ConnectionIdentity connection = &clientObject;
    std::vector<std::shared_ptr<PendingOpen>> opens;
    std::optional<sorinex::SorinexTerminalSize> size;
    std::string screen;
    std::shared_ptr<dorvane::exec::ExecTerminalModel> model;
};

} // namespace exectest
