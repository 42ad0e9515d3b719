// The node drain and the delete review against a hostile API server: the project's test API server,
// its answers replaced by the input's faults (evictions answering 429, 500, 409 and the rest, garbage
// bodies, cut responses) and pods vanishing or changing while the drain runs. One session stays
// connected for the whole run; each input seeds a node and its pods afresh.
//
// Whatever the answers: no memory error, no hang, and no success that did not happen: a complete
// drain leaves none of its pods on the server, a drain never uncordons the node, and a delete whose
// every request failed is never reported done.
//
// Input: byte 0 picks the drain (bit 0 clear) or the delete review, the drain's options (bits 1-3)
// and whether it is stopped once it runs (bit 4); byte 1 the pods (three bits each pair of bytes
// after: the kind); then up to four faults of five bytes (path, method, status, body, times) and
// the mid-drain changes (one byte: which pod, what happens to it); what remains is a garbage body.
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/DeleteReview.h"
#include "Dorvane/writes/DrainRun.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace dorvane;
using writes::DeleteReview;
using writes::DrainRun;

// Both names also stand as literals in the JSON of pod(), in the seeded node and namespace, and in
// the fault paths, so a change here must be repeated there.
const std::string node = "worker-1";
const std::string space = "shop";

// Reads past the end give 0, so even an empty input makes a whole scenario: a drain of one
// ReplicaSet pod with no faults.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Takes what is left without moving at_, so it has to be the last read of an input.
    std::string rest() { return std::string(reinterpret_cast<const char*>(data_ + at_), size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The target casts a byte modulo 6 to this enum. A new kind needs that 6 raised, and a new order
// changes what saved inputs mean.
enum class PodKind { replicaSet, daemonSet, unmanaged, mirror, emptyDir, replicaSetTerminating };

// Every kind starts as the same running pod on the node and departs from it in one respect. The
// emptyDir and terminating kinds keep the ReplicaSet owner, so only the volume or the deletion
// mark sets them apart from a plain managed pod.
json::object pod(const std::string& name, PodKind kind)
{
    auto pod = json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"namespace":"shop","labels":{"app":"web"}},
        "spec":{"nodeName":"worker-1","containers":[{"name":"c","image":"nginx"}]},
        "status":{"phase":"Running"}})").as_object();
    auto& metadata = pod["metadata"].as_object();
    metadata["name"] = name;
    // Unmanaged and mirror pods get the empty string, which the next test turns into no
    // ownerReferences at all instead of a reference with an empty kind.
    const char* owner = kind == PodKind::daemonSet ? "DaemonSet" : kind == PodKind::unmanaged || kind == PodKind::mirror ? "" : "ReplicaSet";
    if (*owner)
        metadata["ownerReferences"] = json::array{{{"apiVersion", "apps/v1"}, {"kind", owner}, {"name", "owner"},
                                                   {"uid", "owner-uid"}, {"controller", true}}};
    // Kubernetes marks the API server's copy of a static pod with this annotation.
    if (kind == PodKind::mirror)
        metadata["annotations"] = json::object{{"kubernetes.io/config.mirror", "abc"}};
    if (kind == PodKind::emptyDir)
        pod["spec"].as_object()["volumes"] = json::array{{{"name", "scratch"}, {"emptyDir", json::object{}}}};
    if (kind == PodKind::replicaSetTerminating)
        metadata["deletionTimestamp"] = "2026-01-01T00:00:00Z";
    return pod;
}

std::string podName(int index) { return "web-" + std::to_string(index); }

// Work queued on io moves forward only inside runUntil, on the calling thread. Members are
// destroyed in reverse order, so the harness lets go of its session before the executor, the
// context and the server go.
struct Harness {
    Harness()
    {
        // The process id keeps fuzzers running side by side from sharing a kubeconfig and a
        // defaults file.
        folder = std::filesystem::temp_directory_path() / ("dorvane-drain-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        server.writeKubeconfig(folder / "config");
        ClusterSession::Environment environment;
        environment.defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        environment.variables =
            EnvironmentVariables({{"KUBECONFIG", (folder / "config").string()}, {"HOME", folder.string()}});
        session = ClusterSession::create(environment);
        server.seed(json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})").as_object());
        session->loadKubeConfig(std::string("token"));
        // No fault is set yet at this point, so a failure here means a broken setup and not a
        // finding about an input.
        if (!runUntil([&] { return session->phase() == ClusterSession::ConnectionPhase::connected() &&
                                   session->discoveryComplete(); })) {
            std::fprintf(stderr, "the session did not connect to the test server\n");
            std::abort();
        }
    }

    // The condition is tested before the clock, so one that already holds returns true without
    // running a handler. False means the bound passed first.
    template <typename Predicate>
    bool runUntil(Predicate done, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto limit = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= limit)
                return false;
            // A run that runs out of work leaves the context stopped. Without the restart each
            // later run_for would return at once, and the loop would spin until its limit.
            io.restart();
            io.run_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    kubetest::TestApiServer server;
    asio::io_context io;
    async::ScopedMainExecutor mainExecutor{io.get_executor()};
    std::filesystem::path folder;
    std::shared_ptr<ClusterSession> session;
};

// The fault's body byte is used twice: modulo 5 here, and its top two bits as flags by the caller.
// For example 0x41 is 65, which picks the Status object, and its bit 0x40 also cuts the answer
// after 1 byte.
std::string body(std::uint8_t choice, const std::string& garbage)
{
    switch (choice % 5) {
    case 0: return R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"no"})";
    case 1: return garbage;
    case 2: return "";
    case 3: return R"({"kind":"Status","message":42,"details":[1,2]})";
    default: return R"([{"metadata":null}])";
    }
}

// Aborting makes the fuzzer keep the input as a crash, and unlike assert the check also stays in
// builds with NDEBUG.
void failOrAbort(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness harness;
    auto& server = harness.server;
    Input input(data, size);
    // Bytes are read in a fixed order: mode, pod count, one kind per pod, fault count, changes,
    // changed pod, grace, five per fault, then the garbage. Moving a read changes the meaning of
    // every later byte in saved inputs.
    const std::uint8_t mode = input.byte();
    const bool drain = !(mode & 1);
    const int pods = 1 + input.byte() % 5;

    // The server outlives the input, and a fault with times of -1 would otherwise carry over into
    // the next one.
    server.clearFaults();
    for (const auto& existing : server.objects({"", "pods"}, space))
        server.remove({{"", "pods"}, space, std::string(existing.at("metadata").at("name").as_string())});
    // Seeding a new node drops a cordon left by an earlier drain. The JSON has no uid, so it is
    // read back from the object that seed returns.
    server.remove({{"", "nodes"}, "", node});
    const auto nodeObject = server.seed(json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},"spec":{}})").as_object());
    const std::string nodeUid(nodeObject.at("metadata").at("uid").as_string());
    std::vector<PodKind> kinds;
    for (int i = 0; i < pods; ++i) {
        kinds.push_back(static_cast<PodKind>(input.byte() % 6));
        server.seed(pod(podName(i), kinds.back()));
    }

    // Kept beside the server's own copy because the delete check at the end has to know which
    // faults were set, and where.
    struct Planned {
        std::string path;
        kubetest::Fault fault;
    };
    std::vector<Planned> faults;
    const int faultCount = input.byte() % 5;
    const std::uint8_t changes = input.byte();
    const std::uint8_t changedPod = input.byte();
    const std::uint8_t grace = input.byte();
    // A fault cut off by the end of the input is filled with zeros, which makes it a single 429 on
    // the eviction of web-0 for any method.
    std::vector<std::uint8_t> descriptors;
    for (int i = 0; i < faultCount * 5; ++i)
        descriptors.push_back(input.byte());
    const std::string garbage = input.rest();
    static const int statuses[] = {429, 500, 409, 404, 200, 201, 503, 400, 403, 410, 422, 301};
    for (int i = 0; i < faultCount; ++i) {
        const auto* d = &descriptors[std::size_t(i) * 5];
        // One byte gives both pod and path. With three pods, 0x31 is 49, so the pod is web-1, and
        // its high half, 3, picks that pod's own path.
        const std::string victim = podName(d[0] % pods);
        std::string path;
        switch ((d[0] >> 4) % 5) {
        case 0: path = "/api/v1/namespaces/shop/pods/" + victim + "/eviction"; break;
        case 1: path = "/api/v1/pods"; break;
        case 2: path = "/api/v1/nodes/" + node; break;
        case 3: path = "/api/v1/namespaces/shop/pods/" + victim; break;
        default: path = "/api/v1/namespaces/shop/pods/*"; break;
        }
        kubetest::Fault fault;
        static const char* methods[] = {"", "POST", "GET", "PATCH", "DELETE"};
        fault.method = methods[d[1] % 5];
        // The top bit also counts in the modulo above: 0x84 is 132, which gives GET, limited to
        // lists.
        fault.scope = (d[1] & 0x80) ? kubetest::FaultScope::list : kubetest::FaultScope::every;
        fault.status = statuses[d[2] % 12];
        fault.body = body(d[3], garbage);
        if (d[3] & 0x40)
            fault.dropAfterBytes = d[3] & 0x3f;
        if (d[3] & 0x80)
            fault.closeWithoutAnswer = true;
        // Low bits 0 to 6 give 1 to 7 uses. 7 gives -1, which the delete check below counts as a
        // fault that never runs out.
        fault.times = (d[4] & 7) == 7 ? -1 : 1 + (d[4] & 7);
        if (d[4] & 0x10)
            fault.gzip = true;
        faults.push_back({path, fault});
        server.setFault(path, fault);
    }

    if (drain) {
        const std::string victim = podName(changedPod % pods);
        const kubetest::ObjectKey victimKey{{"", "pods"}, space, victim};
        bool uncordoned = false;
        DrainRun::Hooks hooks;
        // The changes of a live cluster at the moments the drain is most exposed to them.
        hooks.afterCordon = [&, changes]() -> asio::awaitable<void> {
            if (changes & 1)
                server.remove(victimKey);
            if (changes & 2)
                server.modify(victimKey, [](json::object& object) {
                    object["metadata"].as_object()["ownerReferences"] = json::array{};
                });
            if (changes & 4) {
                server.modify({{"", "nodes"}, "", node}, [](json::object& object) {
                    object["spec"].as_object().erase("unschedulable");
                });
                uncordoned = true;
            }
            co_return;
        };
        // With bits 8 and 16 both set, the victim is removed and then created again under its old
        // name just before its eviction.
        hooks.beforeEviction = [&, changes](writes::NodeDrain::PodFacts facts) -> asio::awaitable<void> {
            if ((changes & 8) && facts.name == victim)
                server.remove(victimKey);
            if ((changes & 16) && facts.name == victim)
                server.seed(pod(victim, PodKind::replicaSet)); // the same name, a new pod
            co_return;
        };
        hooks.beforeVerification = [&, changes]() -> asio::awaitable<void> {
            // Seeded names end at pods - 1, so this is a pod the review never saw. It is not in
            // toDrain, and the check for leftover pods ignores it.
            if (changes & 32)
                server.seed(pod(podName(pods), PodKind::replicaSet));
            co_return;
        };
        auto run = std::make_unique<DrainRun>(node, nodeUid, std::chrono::seconds(5), std::chrono::milliseconds(10),
                                              std::move(hooks));
        writes::NodeDrain::Options options;
        options.ignoreDaemonSets = mode & 2;
        options.deleteEmptyDirData = mode & 4;
        options.force = mode & 8;
        // The top bit separates a grace of zero from none given: 0x80 sets 0 seconds, while 0x1e
        // leaves the option at its default.
        if (grace & 0x80)
            options.gracePeriodSeconds = grace & 0x7f;
        run->setOptions(options);
        run->review(*harness.session);
        failOrAbort(harness.runUntil([&] { return run->phase() != DrainRun::Phase::planning; }), "the review ended");
        // Any other phase is an accepted end of the review, since faults or the chosen options may
        // keep a plan from being made.
        if (run->phase() == DrainRun::Phase::planned) {
            const auto toDrain = run->podsToDrain();
            run->start(*harness.session);
            // The result of the wait is ignored, because a short drain may end before it is ever
            // seen executing. The cancel then reaches a run that is already over.
            if (mode & 16) {
                harness.runUntil([&] { return run->isExecuting(); }, std::chrono::seconds(2));
                run->cancel();
            }
            const auto ended = [&] {
                const auto phase = run->phase();
                return !run->isExecuting() && phase != DrainRun::Phase::planning && phase != DrainRun::Phase::draining;
            };
            failOrAbort(harness.runUntil(ended), "the drain ended within its deadline");
            if (run->phase() == DrainRun::Phase::complete) {
                // The uid decides, not the name: a hook may have put a new pod under the old name,
                // and that pod was never part of the plan.
                for (const auto& facts : toDrain) {
                    const auto left = server.object({{"", "pods"}, facts.namespaceName, facts.name});
                    failOrAbort(!left || std::string(left->at("metadata").at("uid").as_string()) != facts.uid,
                                "a complete drain left none of its pods");
                }
            }
            if (run->phase() == DrainRun::Phase::complete) {
                failOrAbort(!uncordoned, "a drain of a node uncordoned under it is not complete");
                const auto stored = server.object({{"", "nodes"}, "", node});
                // A missing node gives a null pointer here and so fails the check, just like a
                // missing or false mark.
                const auto* cordon = stored ? stored->at("spec").as_object().if_contains("unschedulable") : nullptr;
                failOrAbort(cordon && cordon->is_bool() && cordon->as_bool(), "a complete drain leaves the node cordoned");
            }
        }
        run.reset();
    } else {
        const std::string victim = podName(changedPod % pods);
        // The index is taken modulo the pod count and the hooks that remove pods belong to the
        // drain, so this pod is on the server.
        const auto stored = server.object({{"", "pods"}, space, victim});
        const std::string uid(stored->at("metadata").at("uid").as_string());
        auto review = std::make_unique<DeleteReview>(harness.session, ClusterSession::builtInPods(), space, victim,
                                                     (changes & 1) ? std::optional<std::string>("stale-uid") : uid);
        // This reads bit 1 of the mode, so only the policy values 0 and 1 are tried.
        review->setPropagation(static_cast<DeleteReview::PropagationPolicy>(mode >> 1 & 1));
        review->setOverrideGrace(grace & 0x80);
        review->setGraceSeconds(grace & 0x7f);
        review->scanDependents(true);
        failOrAbort(harness.runUntil([&] { return !review->cascadeScanning(); }), "the dependents scan ended");
        review->setTypedName(victim);
        if (!review->isDeleteDisabled()) {
            review->performDelete();
            failOrAbort(harness.runUntil([&] { return review->phase().kind != DeleteReview::Phase::Kind::deleting; }),
                        "the delete ended");
            // Set only when no DELETE of the victim can succeed. Limited faults are left out
            // because a retry could get past them, and 404 and 410 because they say the pod is
            // gone. With one pod, the bytes 0x30, 4, 1, 0, 7 qualify: DELETE on web-0 answers 500
            // without end. Each fault got a status above, so it is dereferenced unchecked.
            bool everyDeleteFails = false;
            for (const auto& planned : faults)
                if ((planned.path == "/api/v1/namespaces/shop/pods/" + victim || planned.path == "/api/v1/namespaces/shop/pods/*") &&
                    (planned.fault.method.empty() || planned.fault.method == "DELETE") &&
                    planned.fault.scope == kubetest::FaultScope::every && planned.fault.times == -1 &&
                    (planned.fault.closeWithoutAnswer ||
                     (*planned.fault.status >= 400 && *planned.fault.status != 404 && *planned.fault.status != 410)))
                    everyDeleteFails = true;
            if (everyDeleteFails)
                failOrAbort(review->phase().kind != DeleteReview::Phase::Kind::done, "a failed delete is not done");
        }
        review.reset();
    }
    harness.runUntil([] { return false; }, std::chrono::seconds(0));
    return 0;
}
