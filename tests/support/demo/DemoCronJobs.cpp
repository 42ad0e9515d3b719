/*
 * Moves CronJobs, their Jobs and the Jobs' pods through their life in the object store, driven by
 * the time given to step. A step completes the Jobs that have run their while, then, once a new
 * minute has begun, creates the Jobs that are due, and last deletes completed Jobs beyond the
 * history limit. No list of running Jobs is held in memory: they are found again through the owner
 * reference, label and annotation that runDue writes. Call resume before the first step, or
 * schedules are searched up to 24 hours back. Objects are changed inside store transactions, while
 * seeding and events come outside them.
 */
#include "tests/support/demo/DemoCronJobs.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ServerState.h"
#include "tests/support/controllers/NodeFit.h"

#include <boost/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>
#include <vector>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;

const ResourceId cronJobType{"batch", "cronjobs"};
const ResourceId jobKind{"batch", "jobs"};
const ResourceId jobPodType{"", "pods"};
// runDue writes this annotation with the time the schedule named, and dropOldJobs sorts by it to
// tell old Jobs from new.
const char* const scheduledKey = "batch.kubernetes.io/cronjob-scheduled-timestamp";
// Ties a pod to its Job: runDue puts the Job's uid under this label in the pod template, and
// completeFinished and dropOldJobs find the pods by it.
const char* const controllerUidKey = "batch.kubernetes.io/controller-uid";
// How long a Job's container runs before it exits 0.
const auto jobRuns = std::chrono::seconds(15);

// Whether one field of a schedule ("*", "5", "1-5", "*/15", "0-30/10", lists of them) holds `value`.
bool fieldHolds(const std::string& field, int value, int low, int high) {
    std::stringstream parts(field);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int step = 1;
        if (auto slash = part.find('/'); slash != std::string::npos) {
            // The step is cut off first, so that what is left is "*", a number or a range.
            step = std::stoi(part.substr(slash + 1));
            part = part.substr(0, slash);
            if (step <= 0) throw std::invalid_argument("step");
        }
        int from = low, to = high;
        if (part != "*") {
            auto dash = part.find('-');
            from = std::stoi(part.substr(0, dash));
            // A single number with a step above 1 runs on to the top of the field: "5/20" over 0
            // to 59 holds 5, 25 and 45. Without a step it holds just itself.
            to = dash == std::string::npos ? (step > 1 ? high : from) : std::stoi(part.substr(dash + 1));
        }
        // Steps count from the start of the range, not from zero: "10-30/15" holds 10 and 25.
        if (value >= from && value <= to && (value - from) % step == 0) return true;
    }
    return false;
}

object completedCondition(const char* type, const std::string& at) {
    return object{{"type", type}, {"status", "True"}, {"lastProbeTime", at}, {"lastTransitionTime", at}};
}

// The uid of the CronJob that controls the Job, or an empty string when there is none, by which
// callers leave Jobs made by other means alone.
std::string controllingCronJob(const object& job) {
    if (const auto* owners = json::findArray(job, "metadata.ownerReferences"))
        for (const auto& o : *owners)
            if (const auto* ref = json::asObject(o); ref && json::text(*ref, "kind") == "CronJob" && json::boolean(*ref, "controller"))
                return json::text(*ref, "uid");
    return {};
}

// A label or annotation: its keys hold dots, so no path reaches them.
std::string keyed(const object& o, const char* members, const char* key) {
    const auto* found = json::findObject(o, members);
    const auto* value = found ? found->if_contains(key) : nullptr;
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

// The presence of the completion time decides, not the conditions, so a Job that ended without one
// is neither counted as history nor deleted.
bool complete(const object& job) { return json::find(job, "status.completionTime") != nullptr; }

// The pod of a Job whose container exited 0, as its kubelet reports it.
object succeeded(object pod, const std::string& now) {
    auto& status = pod["status"].as_object();
    status["phase"] = "Succeeded";
    if (auto* conditions = status.if_contains("conditions"); conditions && conditions->is_array())
        for (auto& c : conditions->as_array()) {
            auto& one = c.as_object();
            const std::string type = json::text(one, "type");
            // These two stay as they were: a finished pod was still scheduled and initialized. The
            // other conditions turn False.
            if (type == "PodScheduled" || type == "Initialized") continue;
            one["status"] = "False";
            one["lastTransitionTime"] = now;
            if (type != "PodReadyToStartContainers") one["reason"] = "PodCompleted";
        }
    if (auto* statuses = status.if_contains("containerStatuses"); statuses && statuses->is_array())
        for (auto& c : statuses->as_array()) {
            auto& one = c.as_object();
            // The new state is built before it replaces the old one, so the start time can still
            // be read from the running state; without one, `now` stands in for it.
            one["state"] = object{{"terminated", object{{"exitCode", 0}, {"reason", "Completed"},
                                                        {"startedAt", json::text(one, "state.running.startedAt", now)},
                                                        {"finishedAt", now}, {"containerID", json::text(one, "containerID")}}}};
            one["ready"] = false;
            one["started"] = false;
        }
    return pod;
}

}  // namespace

// Breaks the time into UTC calendar parts and tests them against the five fields in the order
// minute, hour, day of month, month, day of week. "30 2 * * 1" thus names 02:30 UTC on Mondays.
bool DemoCronJobs::scheduled(const std::string& schedule, Clock::time_point minute) {
    std::stringstream words(schedule);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() != 5) return false;
    // Rounding down to the day leaves the time of day as the remainder, from which the hour and
    // minute are taken.
    const auto day = std::chrono::floor<std::chrono::days>(minute);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::minutes>(minute - day)};
    const int weekday = static_cast<int>(std::chrono::weekday{day}.c_encoding());
    try {
        if (!fieldHolds(fields[0], static_cast<int>(time.minutes().count()), 0, 59) ||
            !fieldHolds(fields[1], static_cast<int>(time.hours().count()), 0, 23) ||
            !fieldHolds(fields[3], static_cast<int>(static_cast<unsigned>(date.month())), 1, 12))
            return false;
        const bool dayOfMonth = fieldHolds(fields[2], static_cast<int>(static_cast<unsigned>(date.day())), 1, 31);
        // Sunday is 0 in the C encoding but may be written as 0 or 7, so on a Sunday the field is
        // tried with both. "5-7" then holds Friday, Saturday and Sunday.
        const bool dayOfWeek = fieldHolds(fields[4], weekday, 0, 7) || (weekday == 0 && fieldHolds(fields[4], 7, 0, 7));
        // When both days are restricted, either one will do, as cron has it.
        if (fields[2] != "*" && fields[4] != "*") return dayOfMonth || dayOfWeek;
        return dayOfMonth && dayOfWeek;
    } catch (const std::exception&) {
        // A field that does not parse makes the schedule name no minute, so a bad schedule in one
        // CronJob does not stop the step for the others.
        return false;
    }
}

// Both marks are set to the current minute, which is itself not run: after a resume at 10:07:30,
// the first schedules looked at are those of 10:08.
void DemoCronJobs::resume(Clock::time_point now) { since_ = checked_ = std::chrono::floor<std::chrono::minutes>(now); }

void DemoCronJobs::step(const Seeder& seeder, Clock::time_point now) {
    // Comes before the schedules, so that a Job ending in this step has left its CronJob's active
    // list by the time runDue tests the "Forbid" policy.
    completeFinished(seeder, now);
    const auto minute = std::chrono::floor<std::chrono::minutes>(now);
    // Schedules have a resolution of one minute, so steps within the same minute skip the search;
    // completing and deleting go on at each step.
    if (minute > checked_) {
        checked_ = minute;
        std::vector<object> cronJobs;
        {
            // The CronJobs are copied out and the transaction closed before runDue opens
            // transactions of its own and calls the seeder.
            ObjectStore::Transaction tx(state_.store);
            for (const auto& c : tx.list(cronJobType, "")) cronJobs.push_back(*c);
        }
        for (const auto& cronJob : cronJobs) runDue(seeder, cronJob, now);
    }
    dropOldJobs(seeder);
}

// Creates at most one Job for the CronJob, then its pod and their events, and records the run in
// the CronJob's status last. `cronJob` is a copy taken at the start of the step.
void DemoCronJobs::runDue(const Seeder& seeder, const object& cronJob, Clock::time_point now) {
    if (json::boolean(cronJob, "spec.suspend") || json::find(cronJob, "metadata.deletionTimestamp")) return;
    const std::string schedule = json::text(cronJob, "spec.schedule");
    auto last = since_;
    // The later of the resume time and the last recorded run counts, so nothing from before the
    // resume is run and no recorded time is run twice.
    if (auto stamp = json::parseTimestamp(json::text(cronJob, "status.lastScheduleTime")); stamp && *stamp > last) last = *stamp;
    const auto latest = std::chrono::floor<std::chrono::minutes>(now);
    // The search starts a minute after the last run and reaches back 24 hours at most, which
    // bounds the loop below however long ago that run was.
    const auto earliest = std::max(std::chrono::floor<std::chrono::minutes>(last) + std::chrono::minutes(1), latest - std::chrono::hours(24));
    // The most recent time the schedule names since the last run; the ones missed before it are not made up.
    std::optional<Clock::time_point> due;
    for (auto t = latest; t >= earliest && !due; t -= std::chrono::minutes(1))
        if (scheduled(schedule, t)) due = t;
    if (!due) return;
    const auto* active = json::findArray(cronJob, "status.active");
    // Leaves lastScheduleTime as it is, so the time stays due: a later minute finds it again once
    // the active list is empty, unless a newer one has come or 24 hours have passed.
    if (json::text(cronJob, "spec.concurrencyPolicy") == "Forbid" && active && !active->empty()) return;

    const std::string ns = json::text(cronJob, "metadata.namespace");
    // The suffix is the scheduled time in minutes since the epoch, so the same run gets the same
    // name: midnight UTC on 1 January 2024 gives 28401120. The lookup below relies on this to
    // avoid creating a Job twice.
    const std::string name =
        json::text(cronJob, "metadata.name") + "-" + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(due->time_since_epoch()).count());
    {
        ObjectStore::Transaction tx(state_.store);
        if (tx.get(jobKind, ns, name)) return;
    }
    const std::string uid = builder_.uid();
    const std::string at = json::timestamp(now);
    object labels{{controllerUidKey, uid}, {"batch.kubernetes.io/job-name", name}, {"controller-uid", uid}, {"job-name", name}};
    object jobSpec;
    if (const auto* spec = json::findObject(cronJob, "spec.jobTemplate.spec")) jobSpec = *spec;
    auto& podLabels = json::ensureObject(jobSpec, "template.metadata.labels");
    // The generated labels overwrite the template's here, because the selector and the later pod
    // lookups depend on them.
    for (const auto& [key, value] : labels) podLabels[key] = value;
    jobSpec["selector"] = object{{"matchLabels", object{{controllerUidKey, uid}}}};
    // From here on emplace fills in defaults without touching a value the jobTemplate has set,
    // unlike the selector, which is replaced.
    jobSpec.emplace("backoffLimit", 6);
    jobSpec.emplace("completions", 1);
    jobSpec.emplace("parallelism", 1);
    jobSpec.emplace("completionMode", "NonIndexed");
    jobSpec.emplace("suspend", false);
    object jobLabels = labels;
    if (const auto* own = json::findObject(cronJob, "spec.jobTemplate.metadata.labels"))
        for (const auto& [key, value] : *own) jobLabels[key] = value;
    object metadata{{"name", name}, {"namespace", ns}, {"uid", uid}, {"creationTimestamp", at}, {"labels", jobLabels},
                    {"annotations", object{{scheduledKey, json::timestamp(*due)}}},
                    {"ownerReferences", array{object{{"apiVersion", "batch/v1"}, {"kind", "CronJob"},
                                                     {"name", json::text(cronJob, "metadata.name")}, {"uid", json::text(cronJob, "metadata.uid")},
                                                     {"controller", true}, {"blockOwnerDeletion", true}}}}};
    object job{{"apiVersion", "batch/v1"}, {"kind", "Job"}, {"metadata", metadata}, {"spec", jobSpec},
               {"status", object{{"startTime", at}, {"active", 1}, {"ready", 1}, {"terminating", 0}, {"uncountedTerminatedPods", object()}}}};
    auto storedJob = seeder(std::move(job));
    // The scheduler's part: the nodes that take the pod, in turn.
    std::vector<object> nodes;
    {
        ObjectStore::Transaction tx(state_.store);
        for (const auto& node : tx.list(ResourceId{"", "nodes"}, "")) nodes.push_back(*node);
    }
    const object* podSpec = json::findObject(storedJob, "spec.template.spec");
    const auto fitting = fittingNodes(nodes, podSpec ? *podSpec : object());
    // The counter is shared by all CronJobs, so pods are spread over the nodes in turn: with three
    // fitting nodes and a count of 4, the node at index 1 is taken. An empty name stands for no
    // node, and the test before the modulo keeps it from dividing by zero.
    object pod = scenario_.jobPod(storedJob, fitting.empty() ? std::string() : fitting[placed_++ % fitting.size()]);
    std::string unscheduledWhy;
    if (fitting.empty()) {
        unscheduledWhy = noNodeFitsMessage(nodes, podSpec ? *podSpec : object());
        // Relies on jobPod giving a pod without a node at least one condition, the first of which
        // takes the reason.
        pod["status"].as_object()["conditions"].as_array().front().as_object()["message"] = unscheduledWhy;
    }
    auto storedPod = seeder(std::move(pod));
    const auto zero = std::chrono::seconds(0);
    scenario_.event(seeder, cronJob, "Normal", "SuccessfulCreate", "Created job " + name, zero, zero, 1, "cronjob-controller");
    scenario_.event(seeder, storedJob, "Normal", "SuccessfulCreate", "Created pod: " + json::text(storedPod, "metadata.name"), zero, zero, 1,
                    "job-controller");
    if (unscheduledWhy.empty()) scenario_.podEvents(seeder, storedPod);
    else scenario_.event(seeder, storedPod, "Warning", "FailedScheduling", unscheduledWhy, zero, zero, 1, "default-scheduler");

    ObjectStore::Transaction tx(state_.store);
    auto type = state_.registry.find(cronJobType);
    // The CronJob is read afresh, since the copy passed in may be out of date and writing it back
    // would undo changes made since. If it is gone, there is no status left to update.
    auto current = tx.get(cronJobType, ns, json::text(cronJob, "metadata.name"));
    if (!type || !current) return;
    object next = *current;
    auto& status = json::ensureObject(next, "status");
    // The scheduled time is recorded rather than the time of creation, as the next search begins
    // one minute after it.
    status["lastScheduleTime"] = json::timestamp(*due);
    array running;
    if (const auto* listed = json::findArray(next, "status.active")) running = *listed;
    running.push_back(object{{"apiVersion", "batch/v1"}, {"kind", "Job"}, {"name", name}, {"namespace", ns}, {"uid", uid},
                             {"resourceVersion", json::text(storedJob, "metadata.resourceVersion")}});
    status["active"] = std::move(running);
    tx.put(cronJobType, ns, json::text(next, "metadata.name"), shape::ordered(*type, next));
}

void DemoCronJobs::completeFinished(const Seeder& seeder, Clock::time_point now) {
    std::vector<object> finished;   // the Jobs as they stand once complete
    std::vector<object> owners;
    {
        ObjectStore::Transaction tx(state_.store);
        auto jobType = state_.registry.find(jobKind);
        auto podType = state_.registry.find(jobPodType);
        auto cronType = state_.registry.find(cronJobType);
        // Without all three types registered nothing is completed, as their definitions are needed
        // to store the results.
        if (!jobType || !podType || !cronType) return;
        for (const auto& job : tx.list(jobKind, "")) {
            const std::string cronUid = controllingCronJob(*job);
            if (cronUid.empty() || complete(*job) || json::integer(*job, "status.active").value_or(0) == 0) continue;
            auto started = json::parseTimestamp(json::text(*job, "status.startTime"));
            // A Job started at 10:00:00 completes in the first step at or after 10:00:15. One
            // whose start time cannot be read counts as having run its while.
            if (started && now - *started < jobRuns) continue;
            const std::string ns = json::text(*job, "metadata.namespace");
            const std::string uid = json::text(*job, "metadata.uid");
            const std::string at = json::timestamp(now);
            for (const auto& pod : tx.list(jobPodType, ns))
                if (keyed(*pod, "metadata.labels", controllerUidKey) == uid && json::text(*pod, "status.phase") == "Running")
                    tx.put(jobPodType, ns, json::text(*pod, "metadata.name"), shape::ordered(*podType, succeeded(*pod, at)));
            object next = *job;
            auto& status = next["status"].as_object();
            // Together with the completion time this keeps later steps from completing the same
            // Job again.
            status.erase("active");
            status["ready"] = 0;
            status["succeeded"] = 1;
            status["completionTime"] = at;
            status["conditions"] = array{completedCondition("SuccessCriteriaMet", at), completedCondition("Complete", at)};
            finished.push_back(*tx.put(jobKind, ns, json::text(next, "metadata.name"), shape::ordered(*jobType, next)));
            for (const auto& cronJob : tx.list(cronJobType, ns)) {
                if (json::text(*cronJob, "metadata.uid") != cronUid) continue;
                object cron = *cronJob;
                auto& cronStatus = json::ensureObject(cron, "status");
                array stillRunning;
                if (const auto* listed = json::findArray(cron, "status.active"))
                    for (const auto& ref : *listed)
                        if (const auto* r = json::asObject(ref); r && json::text(*r, "uid") != uid) stillRunning.push_back(ref);
                // The field is removed rather than left as an empty array when no other Job is
                // running.
                if (stillRunning.empty()) cronStatus.erase("active");
                else cronStatus["active"] = std::move(stillRunning);
                cronStatus["lastSuccessfulTime"] = at;
                owners.push_back(*tx.put(cronJobType, ns, json::text(cron, "metadata.name"), shape::ordered(*cronType, cron)));
            }
        }
    }
    const auto zero = std::chrono::seconds(0);
    for (const auto& job : finished) scenario_.event(seeder, job, "Normal", "Completed", "Job completed", zero, zero, 1, "job-controller");
    for (std::size_t i = 0; i < owners.size() && i < finished.size(); ++i)
        scenario_.event(seeder, owners[i], "Normal", "SawCompletedJob",
                        "Saw completed job: " + json::text(finished[i], "metadata.name") + ", condition: Complete", zero, zero, 1,
                        "cronjob-controller");
}

void DemoCronJobs::dropOldJobs(const Seeder& seeder) {
    std::vector<std::pair<object, std::string>> deleted;   // owner, Job name
    {
        ObjectStore::Transaction tx(state_.store);
        for (const auto& cronJob : tx.list(cronJobType, "")) {
            const std::string ns = json::text(*cronJob, "metadata.namespace");
            const std::string uid = json::text(*cronJob, "metadata.uid");
            // A missing limit means 3 and a negative one counts as 0, which keeps the conversion
            // to an unsigned type from turning it into a huge number.
            const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, json::integer(*cronJob, "spec.successfulJobsHistoryLimit").value_or(3)));
            std::vector<ObjectPtr> done;
            for (const auto& job : tx.list(jobKind, ns))
                if (controllingCronJob(*job) == uid && complete(*job)) done.push_back(job);
            if (done.size() <= limit) continue;
            std::sort(done.begin(), done.end(), [](const ObjectPtr& a, const ObjectPtr& b) {
                // The annotation is compared as text, which gives time order because the
                // timestamps run from year to second in one layout. A Job without the annotation
                // yields an empty string and sorts as the oldest.
                return keyed(*a, "metadata.annotations", scheduledKey) < keyed(*b, "metadata.annotations", scheduledKey);
            });
            // Deletes from the oldest end until `limit` are left: with five completed Jobs and a
            // limit of 3, indexes 0 and 1 go.
            for (std::size_t i = 0; i + limit < done.size(); ++i) {
                const std::string name = json::text(*done[i], "metadata.name");
                const std::string jobUid = json::text(*done[i], "metadata.uid");
                // Deleted in the background: its pods go with it.
                for (const auto& pod : tx.list(jobPodType, ns))
                    if (keyed(*pod, "metadata.labels", controllerUidKey) == jobUid)
                        tx.erase(jobPodType, ns, json::text(*pod, "metadata.name"));
                tx.erase(jobKind, ns, name);
                deleted.emplace_back(*cronJob, name);
            }
        }
    }
    for (const auto& [owner, name] : deleted)
        scenario_.event(seeder, owner, "Normal", "SuccessfulDelete", "Deleted job " + name, std::chrono::seconds(0), std::chrono::seconds(0),
                        1, "cronjob-controller");
}

}  // namespace kubetest
