#include "tests/support/subresources/AttachSession.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/async/NoThrow.h"
#include "tests/support/subresources/ChannelSocket.h"
#include "tests/support/subresources/EphemeralContainers.h"
#include "tests/support/subresources/ExecSession.h"
#include "tests/support/subresources/PodContainers.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

// What the container runs: its command and arguments, a shell when it names none (the images a
// container with an open standard input is started from are shells: busybox, alpine, ubuntu).
std::vector<std::string> processOf(const boost::json::object& container) {
    std::vector<std::string> out;
    for (const char* field : {"command", "args"})
        if (const auto* words = json::findArray(container, field))
            for (const auto& word : *words)
                if (word.is_string()) out.emplace_back(word.as_string());
    if (out.empty()) out.push_back("sh");
    return out;
}

}  // namespace

ApiResponse AttachSession::open(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    ObjectPtr pod = ExecSession::podOf(state, target);
    std::string phase = json::text(*pod, "status.phase");
    if (phase == "Succeeded" || phase == "Failed")
        throw ApiError::badRequest("cannot attach a container in a completed pod; current phase is " + phase);
    bool in = request.flag("stdin"), out = request.flag("stdout"), err = request.flag("stderr");
    bool tty = request.flag("tty");
    if (!in && !out && !err) throw ApiError::badRequest("you must specify at least 1 of stdin, stdout, stderr");
    std::string container = ExecSession::runningContainer(*pod, request);
    if (!ChannelSocket::requested(request)) throw ApiError::badRequest("Upgrade request required");
    std::string chosen = ExecSession::chooseProtocol(state, request);

    ApiResponse response;
    const auto* spec = pods::containerSpec(*pod, container);
    const auto* keepsInput = spec ? spec->if_contains("stdin") : nullptr;
    auto process = spec ? processOf(*spec) : std::vector<std::string>{};
    if (keepsInput && keepsInput->is_bool() && keepsInput->as_bool() && ExecShell::isShell(process.front())) {
        ExecShell::Options options;
        options.command = std::move(process);
        options.tty = tty;
        ExecSession::describeContainer(options, state, target, *pod, container);
        auto session = std::make_shared<ExecSession>(state, chosen, std::move(options), in);
        // An ephemeral container is never restarted: once its shell exits, it stays terminated.
        if (pods::isEphemeral(*pod, container))
            session->onExit([&state, target, container](int exitCode) {
                ObjectStore::Transaction tx(state.store);
                auto current = tx.get(target.type.id(), target.namespaceName, target.name);
                if (!current) return;
                boost::json::object next = *current;
                pods::stopEphemeralContainer(next, container, exitCode, state.clock());
                tx.put(target.type.id(), target.namespaceName, target.name, std::move(next));
            });
        response.upgrade = std::move(session);
        return response;
    }
    response.upgrade = std::make_shared<AttachSession>(chosen, state.subresources.logOf(*pod, container), tty);
    return response;
}

AttachSession::AttachSession(std::string subprotocol, LogScript output, bool tty)
    : subprotocol_(std::move(subprotocol)), output_(std::move(output)), tty_(tty) {}

asio::awaitable<void> AttachSession::serve(Stream& stream, const ApiRequest& request) {
    auto self = shared_from_this();
    ChannelSocket socket(stream);
    if (!co_await socket.accept(request, subprotocol_)) co_return;
    // The process reads no input: what comes is dropped until the client closes.
    auto reads = [&]() -> asio::awaitable<void> {
        while (co_await socket.receive()) {
        }
    };
    // What the container logs after the attach, at its pace; then it runs on quietly.
    auto output = [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(stream.get_executor());
        boost::system::error_code ec;
        for (std::size_t n = 1; n <= output_.tickLines; ++n) {
            timer.expires_after(output_.tickEvery);
            co_await timer.async_wait(noThrow(ec));
            if (ec) co_return;
            std::string line = output_.tickText ? output_.tickText(n) : "tick " + std::to_string(n);
            socket.send(1, line + (tty_ ? "\r\n" : "\n"));
        }
        timer.expires_at(asio::steady_timer::time_point::max());
        co_await timer.async_wait(noThrow(ec));
    };
    co_await ((reads() || output()) && socket.writeLoop());
}

}  // namespace kubetest
