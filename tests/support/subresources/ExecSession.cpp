/*
 * Runs a command in a simulated container over an upgraded connection. open checks the pod, the
 * streams and the container, gathers environment, files and process into the shell options, picks
 * a subprotocol and returns a session as the response's upgrade. serve then drives that session:
 * incoming messages feed an ExecShell, its output goes out by channel, and the exchange is
 * finished once the shell has an outcome. stream_ and executor_ tie a running serve to kill, which
 * drops the connection from outside it.
 */
#include "tests/support/subresources/ExecSession.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/subresources/ChannelSocket.h"
#include "tests/support/subresources/ConnectionDrop.h"
#include "tests/support/subresources/PodContainers.h"
#include "tests/support/subresources/QueryValues.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <map>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

const std::string v5 = "v5.channel.k8s.io";
constexpr std::size_t refillBytes = 256 * 1024;

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
    return out;
}

}  // namespace

ObjectPtr ExecSession::podOf(ServerState& state, const ResourceTarget& target) {
    ObjectPtr pod;
    {
        ObjectStore::Transaction tx(state.store);
        pod = tx.get(target.type.id(), target.namespaceName, target.name);
    }
    if (!pod) throw ApiError::notFound(target.type, target.name);
    return pod;
}

std::string ExecSession::runningContainer(const boost::json::object& pod, const ApiRequest& request) {
    std::string container = pods::pickContainer(pod, request.param("container"));
    // Tested ahead of the running check, so that a pod without a node gets this message rather
    // than container not found.
    if (pods::unscheduled(pod))
        throw ApiError::badRequest("pod " + json::text(pod, "metadata.name") + " does not have a host assigned");
    // The kubelet finds no running instance of a stopped or waiting container to stream from.
    if (!pods::running(pod, container))
        throw ApiError::badRequest("unable to upgrade connection: container not found (\"" + container + "\")");
    return container;
}

namespace {

// The files of a container as its image and the kubelet make them, and those of its ConfigMap and
// Secret mounts, one file per key (or per listed item).
std::map<std::string, std::string> containerTree(ServerState& state, const boost::json::object& pod, const std::string& container) {
    const std::string ns = json::text(pod, "metadata.namespace");
    const std::string name = json::text(pod, "metadata.name");
    const std::string ip = json::text(pod, "status.podIP");
    // Keys ending in a slash are directories and carry no content; the others are files. A pod
    // without an IP gets no line of its own in /etc/hosts.
    std::map<std::string, std::string> tree{
        {"/bin/", ""}, {"/dev/", ""}, {"/home/", ""}, {"/proc/", ""}, {"/root/", ""}, {"/sys/", ""}, {"/tmp/", ""},
        {"/usr/", ""}, {"/var/", ""},
        {"/etc/hostname", name + "\n"},
        {"/etc/hosts", "# Kubernetes-managed hosts file.\n127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n"
                       "fe00::0\tip6-localnet\nfe00::0\tip6-mcastprefix\nfe00::1\tip6-allnodes\nfe00::2\tip6-allrouters\n" +
                           (ip.empty() ? std::string() : ip + "\t" + name + "\n")},
        {"/etc/resolv.conf", "search " + ns + ".svc.cluster.local svc.cluster.local cluster.local\nnameserver 10.96.0.10\n"
                             "options ndots:5\n"},
        {"/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/home:/bin/false\n"},
        {"/etc/group", "root:x:0:\nwheel:x:10:root\nnobody:x:65534:\n"},
    };
    const auto* spec = pods::containerSpec(pod, container);
    const auto* mounts = spec ? json::findArray(*spec, "volumeMounts") : nullptr;
    const auto* volumes = json::findArray(pod, "spec.volumes");
    if (!mounts || !volumes) return tree;
    for (const auto& m : *mounts) {
        const auto* mount = json::asObject(m);
        if (!mount) continue;
        std::string at = json::text(*mount, "mountPath");
        if (at.empty() || at.front() != '/') continue;
        while (at.size() > 1 && at.back() == '/') at.pop_back();
        // Entered before the volume is looked up, so a mount whose volume is missing or of another
        // kind still shows as an empty directory. Mount paths /data and /data/ both become the key
        // /data/.
        tree[at + "/"] = "";
        const boost::json::object* volume = nullptr;
        for (const auto& v : *volumes)
            if (const auto* o = json::asObject(v); o && json::text(*o, "name") == json::text(*mount, "name")) volume = o;
        if (!volume) continue;
        const bool secret = volume->contains("secret");
        const auto* source = json::findObject(*volume, secret ? "secret" : "configMap");
        if (!source) continue;
        ObjectPtr stored;
        {
            ObjectStore::Transaction tx(state.store);
            stored = tx.get(ResourceId{"", secret ? "secrets" : "configmaps"}, ns,
                            json::text(*source, secret ? "secretName" : "name"));
        }
        const auto* data = stored ? json::findObject(*stored, "data") : nullptr;
        if (!data) continue;
        std::map<std::string, std::string> paths;   // key -> file name
        // With an items list only the listed keys appear: key a with path conf/a.txt, mounted at
        // /etc/app, becomes /etc/app/conf/a.txt. Without one, or with an empty one, each key is a
        // file under its own name.
        if (const auto* items = json::findArray(*source, "items"); items && !items->empty()) {
            for (const auto& item : *items)
                if (const auto* o = json::asObject(item)) paths[json::text(*o, "key")] = json::text(*o, "path");
        } else {
            for (const auto& [key, value] : *data) paths[std::string(key)] = std::string(key);
        }
        for (const auto& [key, file] : paths) {
            const auto* value = data->if_contains(key);
            if (!value || !value->is_string() || file.empty()) continue;
            std::string text(value->as_string());
            // Secret data is stored as base64, so aGk= becomes hi; text that does not decode gives
            // an empty file.
            if (secret) text = json::unbase64(text).value_or("");
            tree[at + "/" + file] = text;
        }
    }
    return tree;
}

}  // namespace

void ExecSession::describeContainer(ExecShell::Options& options, ServerState& state, const ResourceTarget& target,
                                    const boost::json::object& pod, const std::string& container) {
    options.environment = pods::environment(pod, container);
    options.tree = containerTree(state, pod, container);
    if (const auto* spec = pods::containerSpec(pod, container)) {
        std::string process;
        for (const char* field : {"command", "args"})
            if (const auto* words = json::findArray(*spec, field))
                for (const auto& word : *words)
                    if (word.is_string()) process += (process.empty() ? "" : " ") + std::string(word.as_string());
        // The words of command come before those of args, so sleep with the argument 60 gives
        // "sleep 60". With neither field the image name stands in.
        options.process = process.empty() ? json::text(*spec, "image") : process;
    }
    // Namespace and name are captured as copies because the options live on in the session after
    // target is gone. The files object is held by pointer, so state has to outlive the session.
    options.file = [files = &state.subresources.files(), ns = target.namespaceName, name = target.name](const std::string& path) {
        return files->find(ns, name, path);
    };
}

ApiResponse ExecSession::open(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    ObjectPtr pod = podOf(state, target);
    std::string phase = json::text(*pod, "status.phase");
    if (phase == "Succeeded" || phase == "Failed")
        throw ApiError::badRequest("cannot exec into a container in a completed pod; current phase is " + phase);
    ExecShell::Options options;
    options.command = queryValues(request.rawQuery, "command");
    if (options.command.empty()) throw ApiError::badRequest("you must specify at least one command for the container");
    bool in = request.flag("stdin"), out = request.flag("stdout"), err = request.flag("stderr");
    options.tty = request.flag("tty");
    if (!in && !out && !err) throw ApiError::badRequest("you must specify at least 1 of stdin, stdout, stderr");
    std::string container = runningContainer(*pod, request);
    describeContainer(options, state, target, *pod, container);
    if (!ChannelSocket::requested(request)) throw ApiError::badRequest("Upgrade request required");
    std::string chosen = chooseProtocol(state, request);
    ApiResponse response;
    response.upgrade = std::make_shared<ExecSession>(state, chosen, std::move(options), in);
    return response;
}

std::string ExecSession::chooseProtocol(const ServerState& state, const ApiRequest& request) {
    auto offered = ChannelSocket::offered(request);
    auto has = [&](const std::string& name) { return std::find(offered.begin(), offered.end(), name) != offered.end(); };
    std::vector<std::string> supported;
    switch (state.subresources.execProtocol()) {
    // Listed by preference, newest first: the loop below takes the first one the client offers,
    // whatever the order of the offer.
    case ExecProtocol::v5: supported = {v5, v4ChannelProtocol, "v3.channel.k8s.io", "v2.channel.k8s.io", "channel.k8s.io"}; break;
    case ExecProtocol::v4: supported = {v4ChannelProtocol, "v3.channel.k8s.io", "v2.channel.k8s.io", "channel.k8s.io"}; break;
    case ExecProtocol::none: break;
    }
    // An empty result lets the connection go on without a subprotocol, and serve then sends no
    // status on channel 3. Once both sides name protocols, having none in common is an error
    // instead.
    if (supported.empty() || offered.empty()) return {};
    for (const auto& name : supported)
        if (has(name)) return name;
    throw ApiError::badRequest("unable to upgrade connection: requested protocol(s) are not supported: [" + joined(offered) +
                               "]; supports [" + joined(supported) + "]");
}

boost::json::object ExecSession::statusOf(const ExecShell::Outcome& outcome, const std::vector<std::string>& command) {
    boost::json::object status;
    status["metadata"] = boost::json::object();
    if (outcome.failure) {
        status["status"] = "Failure";
        status["message"] = *outcome.failure;
        status["reason"] = "InternalError";
        boost::json::object cause;
        cause["message"] = *outcome.failure;
        boost::json::object details;
        details["causes"] = boost::json::array{cause};
        status["details"] = details;
        status["code"] = 500;
        return status;
    }
    if (outcome.exitCode == 0) {
        status["status"] = "Success";
        return status;
    }
    // Clients take the exit code from the ExitCode cause, where it stands as text: exit code 3
    // gives the message "3" there. The longer message is for people to read.
    status["status"] = "Failure";
    status["message"] = "command terminated with non-zero exit code: error executing command [" + joined(command) +
                        "], exit code " + std::to_string(outcome.exitCode);
    status["reason"] = "NonZeroExitCode";
    boost::json::object cause;
    cause["reason"] = "ExitCode";
    cause["message"] = std::to_string(outcome.exitCode);
    boost::json::object details;
    details["causes"] = boost::json::array{cause};
    status["details"] = details;
    return status;
}

ExecSession::ExecSession(ServerState& state, std::string subprotocol, ExecShell::Options options, bool stdinOpen)
    : subprotocol_(std::move(subprotocol)), options_(std::move(options)), stdinOpen_(stdinOpen), state_(state) {}

void ExecSession::kill(ConnectionDrop how) {
    if (!executor_) return;
    // The stream is used on its own executor, so the drop is posted there instead of done on the
    // caller's thread. The handler's shared pointer keeps the session alive, and stream_ is tested
    // inside it because serve may have ended in the meantime.
    asio::post(*executor_, [self = shared_from_this(), how] {
        if (self->stream_) dropConnection(boost::beast::get_lowest_layer(*self->stream_).socket(), how);
    });
}

asio::awaitable<void> ExecSession::serve(Stream& stream, const ApiRequest& request) {
    // Locals are destroyed in reverse order, so self, declared first, keeps the session alive
    // until detach has cleared stream_.
    auto self = shared_from_this();
    executor_ = stream.get_executor();
    stream_ = &stream;
    // Clears stream_ on each way out of serve, exceptions included, so that a later kill does not
    // touch a stream that is gone.
    struct Detach {
        ExecSession& session;
        ~Detach() { session.stream_ = nullptr; }
    } detach{*this};
    ChannelSocket socket(stream);
    if (!co_await socket.accept(request, subprotocol_)) co_return;
    // Comes after executor_ and stream_ are set, so a kill that follows this registration has a
    // connection to act on.
    state_.subresources.addExec(self);
    bool reported = false;
    ExecShell shell(options_, [&socket](int channel, std::string_view bytes) {
        socket.send(static_cast<unsigned char>(channel), bytes);
    });
    bool statusChannel = subprotocol_ == v5 || subprotocol_ == v4ChannelProtocol;
    // Called wherever the shell may have come to an end, and takes effect once. The status has to
    // be sent ahead of finish, and onExit_ hears exit codes only, not failures.
    auto report = [&] {
        if (reported || !shell.outcome()) return;
        reported = true;
        if (onExit_ && !shell.outcome()->failure) onExit_(shell.outcome()->exitCode);
        if (statusChannel) socket.send(3, json::write(statusOf(*shell.outcome(), options_.command)));
        socket.finish();
    };
    // A file being read goes out as the connection drains, not all at once.
    socket.onDrained([&] {
        if (!shell.reading()) return;
        shell.produce(refillBytes);
        report();
    });
    shell.start();
    // Without stdin the command has to see the end of its input now, or one that reads it would
    // wait for data that is never passed on.
    if (!stdinOpen_) shell.closeInput();
    report();

    auto reads = [&]() -> asio::awaitable<void> {
        while (auto message = co_await socket.receive()) {
            // The first byte is the channel and the rest its data, so an empty message has no
            // channel to read.
            if (message->empty()) continue;
            auto channel = static_cast<unsigned char>((*message)[0]);
            std::string_view content = std::string_view(*message).substr(1);
            if (channel == 0 && stdinOpen_) {
                shell.input(content);
                // Input can set the shell reading a file, whose bytes are produced by the drained
                // handler above, so the socket is asked to refill here.
                if (shell.reading()) socket.refill();
            } else if (channel == 4) {
                // Channel 4 carries a terminal size, such as Width 80 and Height 24 in a JSON
                // object. Parsing with an error code makes malformed text be ignored instead of
                // throwing and ending the session.
                boost::system::error_code ec;
                auto size = boost::json::parse(content, ec);
                if (!ec && size.is_object())
                    shell.resize(static_cast<int>(json::integer(size.as_object(), "Width").value_or(0)),
                                 static_cast<int>(json::integer(size.as_object(), "Height").value_or(0)));
            } else if (channel == 255 && subprotocol_ == v5 && content.size() == 1 && content[0] == 0) {
                // In v5, channel 255 followed by a channel number closes that channel: the bytes
                // 255 and 0 end stdin while output goes on.
                shell.closeInput();
            }
            report();
        }
    };
    // Reading and writing run side by side and the session lasts until both are done; an exception
    // in one cancels the other. reads is a named local because its coroutine uses the lambda's
    // captures for as long as it runs.
    co_await (reads() && socket.writeLoop());
}

}  // namespace kubetest
