/*
 * Produces a steady stream of pod events, one write to the store for most calls of step. A call
 * either raises the count of an event written a short time ago or has newEvent make one for a pod
 * drawn from the caller's list. The names of the events created are queued in order of creation,
 * which serves both to pick one to repeat and to delete the oldest once the queue passes its
 * limit. Choices are drawn from the builder, which also gives the time.
 */
#include "tests/support/demo/DemoEventStorm.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectStore.h"

#include <chrono>
#include <cstdio>

namespace kubetest {
namespace {

using boost::json::object;

const ResourceId stormEventsId{"", "events"};
const ResourceId stormPodsId{"", "pods"};

// Puts the fraction in before the closing "Z": a time of 12:00:05 and 42 microseconds ends in
// "12:00:05.000042Z". The zero padding matters, as ".42Z" would mean 420 milliseconds.
std::string stormMicroTime(std::chrono::system_clock::time_point at) {
    // The MicroTime of events written through events.k8s.io: six fractional digits.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count() % 1000000;
    std::string whole = json::timestamp(at);  // "...:SSZ"
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
    return whole.substr(0, whole.size() - 1) + fraction + "Z";
}

}  // namespace

// Builds an event about the pod without storing it. The pod must have a spec with at least one
// container, as the first one is named in the messages.
object DemoEventStorm::newEvent(const object& pod) {
    const std::string ns = json::text(pod, "metadata.namespace");
    const std::string name = json::text(pod, "metadata.name");
    const std::string node = json::text(pod, "spec.nodeName");
    const std::string container =
        json::text(pod.at("spec").at("containers").as_array().front().as_object(), "name");
    char id[20];
    // Sixteen hex digits, padded with zeros, make the name's suffix, and with the closing null
    // they fit the buffer.
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(builder_.below(~0ULL)));
    object e{{"apiVersion", "v1"}, {"kind", "Event"}, {"metadata", builder_.meta(ns, name + "." + id, std::chrono::seconds(0))}};
    object involved{{"kind", "Pod"},
                    {"namespace", ns},
                    {"name", name},
                    {"uid", json::text(pod, "metadata.uid")},
                    {"apiVersion", "v1"},
                    {"resourceVersion", json::text(pod, "metadata.resourceVersion")}};
    const auto now = builder_.now();
    const std::uint64_t roll = builder_.below(100);
    // Rolls 0 to 14 land here, so about 15 in 100 new events come from the scheduler. They carry
    // no `count`, which keeps step from ever picking them as recurring.
    if (roll < 15) {
        // The scheduler writes through events.k8s.io: an eventTime, no counts, an empty source.
        e["involvedObject"] = involved;
        e["reason"] = "Scheduled";
        e["message"] = "Successfully assigned " + ns + "/" + name + " to " + node;
        e["source"] = object();
        e["firstTimestamp"] = nullptr;
        e["lastTimestamp"] = nullptr;
        e["eventTime"] = stormMicroTime(now);
        e["type"] = "Normal";
        e["action"] = "Binding";
        e["reportingComponent"] = "default-scheduler";
        e["reportingInstance"] = "default-scheduler-" + node;
        return e;
    }
    // Added after the scheduler's branch has returned, because those events concern the whole pod
    // and not one container.
    involved["fieldPath"] = "spec.containers{" + container + "}";
    e["involvedObject"] = involved;
    struct Kind {
        const char* type;
        const char* reason;
        std::string message;
    };
    const std::string ip = json::text(pod, "status.podIP");
    const Kind kinds[] = {
        {"Warning", "Unhealthy", "Readiness probe failed: Get \"http://" + ip + ":8080/healthz\": context deadline exceeded"},
        {"Warning", "Unhealthy", "Liveness probe failed: HTTP probe failed with statuscode: 503"},
        {"Warning", "BackOff", "Back-off restarting failed container " + container + " in pod " + name + "_" + ns},
        {"Normal", "Pulling", "Pulling image \"" + json::text(pod.at("spec").at("containers").as_array().front().as_object(), "image") + "\""},
        {"Normal", "Killing", "Container " + container + " failed liveness probe, will be restarted"},
        {"Warning", "OOMKilling", "Memory cgroup out of memory: Killed process 4711 (" + container + ")"},
    };
    // One of six entries is drawn with equal chance; as two of them are "Unhealthy", that reason
    // comes up about one time in three.
    const Kind& kind = kinds[builder_.below(std::size(kinds))];
    e["reason"] = kind.reason;
    e["message"] = kind.message;
    object source{{"component", "kubelet"}};
    if (!node.empty()) source["host"] = node;
    e["source"] = source;
    e["firstTimestamp"] = json::timestamp(now);
    e["lastTimestamp"] = json::timestamp(now);
    // Stored as a signed 64-bit integer, the type step checks for before it raises the count.
    e["count"] = 1;
    e["type"] = kind.type;
    e["eventTime"] = nullptr;
    e["reportingComponent"] = "kubelet";
    e["reportingInstance"] = node;
    return e;
}

void DemoEventStorm::step(ObjectStore& store, const std::vector<DemoScenario::PodSlot>& pods) {
    // An empty list leaves nothing to draw a subject from, and the draw below needs a bound above
    // zero.
    if (pods.empty()) return;
    ObjectStore::Transaction tx(store);
    // A recurring event: the kubelet raises the count of one it wrote a moment ago.
    if (!written_.empty() && builder_.below(100) < 40) {
        // Picks among the 50 newest names: with 200 written the index lies between 150 and 199,
        // with 10 between 0 and 9.
        const auto& recent = written_[written_.size() - 1 - builder_.below(std::min<std::size_t>(written_.size(), 50))];
        // If the event is gone or has no count, the call goes on to write a new event instead.
        if (auto found = tx.get(stormEventsId, recent.namespaceName, recent.name); found && found->contains("count") &&
                                                                           found->at("count").is_int64()) {
            object next = *found;
            // The name and firstTimestamp stay the same, and the event keeps its place in the
            // queue, so repeating it does not delay its deletion.
            next["count"] = next["count"].as_int64() + 1;
            next["lastTimestamp"] = json::timestamp(builder_.now());
            tx.put(stormEventsId, recent.namespaceName, recent.name, std::move(next));
            return;
        }
    }
    const auto& subject = pods[builder_.below(pods.size())];
    auto pod = tx.get(stormPodsId, subject.namespaceName, subject.podName);
    // The list of pods may be behind the store, so a pod that no longer exists is skipped and this
    // call writes nothing.
    if (!pod || !pod->contains("spec")) return;
    object e = newEvent(*pod);
    // The name is copied out before the event is moved into the store, as the queue needs it
    // afterwards.
    std::string name = json::text(e, "metadata.name");
    tx.put(stormEventsId, subject.namespaceName, name, std::move(e));
    written_.push_back({subject.namespaceName, std::move(name)});
    // The API server's TTL at storm speed: the oldest go as the newest come.
    while (written_.size() > retained) {
        tx.erase(stormEventsId, written_.front().namespaceName, written_.front().name);
        written_.pop_front();
    }
}

}  // namespace kubetest
