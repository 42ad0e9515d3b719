/*
 * Checks what MutationService sends, what it refuses to send, and how failures read. The fixture
 * tests run writes through a DynamicClient against a seeded test API server and then look at the
 * recorded requests, the stored objects or the failure text. The MutationServiceBodies tests need
 * neither client nor server: they call the functions that build patches and bodies, or read
 * taints, and compare the resulting JSON or values. The request log is cleared after seeding, so a
 * test sees its own requests only, and a test that counts them after several writes has to clear
 * the log in between.
 */
#include "Dorvane/writes/MutationService.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace dorvane::writes {
namespace {

using client::JSONValue;
using client::ResourceKind;
using NodeTaint = MutationService::NodeTaint;

const ResourceKind patchableDeployments{"apps", "v1", "deployments", "Deployment", "deployment", true,
                                        {"get", "list", "watch", "patch", "delete"}, {}, {}};
const ResourceKind patchableCronJobs{"batch", "v1", "cronjobs", "CronJob", "cronjob", true, {"get", "patch"}, {}, {}};
const ResourceKind patchableNodes{"", "v1", "nodes", "Node", "node", false, {"get", "patch"}, {}, {}};

// Meant for literals in this file: malformed text, or text whose top level is not an object,
// throws and fails the test.
boost::json::object json(std::string_view text) { return boost::json::parse(text).as_object(); }

class MutationServiceServerTest : public ::testing::Test {
protected:
    // The seed objects name no uid, so the tests read the one the server made through stored.
    MutationServiceServerTest() : client(clienttest::tokenConfig(server))
    {
        server.seed(json(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
        server.seed(json(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},
            "spec":{"replicas":2,"selector":{"matchLabels":{"app":"web"}},
                    "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"nginx"}]}}}})"));
        // The deadline is 2^53 + 1, the smallest positive integer a double cannot hold. If the
        // number passed through a double on its way into a Job, it would come out as
        // 9007199254740992.
        server.seed(json(R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":"nightly","namespace":"shop"},
            "spec":{"schedule":"0 1 * * *","jobTemplate":{"metadata":{"labels":{"team":"a"}},
                    "spec":{"activeDeadlineSeconds":9007199254740993,
                            "template":{"spec":{"restartPolicy":"Never","containers":[{"name":"c","image":"busybox"}]}}}}}})"));
        server.seed(json(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"},"spec":{}})"));
        server.clearRequests();
    }

    // Gives the caller its own object, so a test may change it, as the replace case does, without
    // touching the server. If nothing is found, the failure is recorded and an empty object is
    // returned, on which a later as_object or at call throws.
    boost::json::object stored(const std::string& group, const std::string& resource, const std::string& ns,
                               const std::string& name)
    {
        auto found = server.object({{group, resource}, ns, name});
        EXPECT_TRUE(found) << resource << " " << name;
        return found.value_or(boost::json::object{});
    }

    // Asserts that exactly one request was recorded since the last clearRequests. With none it
    // records the failure and returns a default request, so back() is not called on an empty
    // vector.
    kubetest::RecordedRequest onlyRequest()
    {
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? kubetest::RecordedRequest{} : requests.back();
    }

    // Declared before client because the constructor reads the server's address and token to build
    // the client.
    kubetest::TestApiServer server;
    client::DynamicClient client;
};

// One write and the request it must turn into. The loop compares every part, so a case that leaves
// out a field expects it to be empty.
struct WireCase {
    std::string name;
    std::function<boost::asio::awaitable<MutationService::Warnings>(client::DynamicClient, const std::string& uid)> write;
    std::string method;
    std::string path;
    std::string contentType;
    std::string body; // "" when compared elsewhere
};

// All cases share one server and run in list order. The replace case has to come first and the
// delete of "web" after the other deployment writes; the cordon and suspend results are read from
// the server once the loop is done.
TEST_F(MutationServiceServerTest, EachWriteSendsOneRequestWithItsMethodPathTypeAndBody)
{
    const std::string deploymentUID = std::string(stored("apps", "deployments", "shop", "web")["metadata"].as_object()["uid"].as_string());
    const std::string nodeUID = std::string(stored("", "nodes", "", "n1")["metadata"].as_object()["uid"].as_string());
    server.seed(json(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"p1","namespace":"shop"},
        "spec":{"containers":[{"name":"c","image":"nginx"}]}})"));
    // No case before the eviction touches this pod, so the version read here still holds when the
    // eviction names it as a precondition.
    const auto pod = stored("", "pods", "shop", "p1").at("metadata").as_object();
    const std::string podUID(pod.at("uid").as_string());
    const std::string podVersion(pod.at("resourceVersion").as_string());
    // This copy includes the resourceVersion the server stored. A scale or label write before the
    // replace would raise the version and turn the PUT into a conflict.
    auto replaced = stored("apps", "deployments", "shop", "web");
    replaced["spec"].as_object()["replicas"] = 4;
    // JSON is YAML: the server reads the text as the tab's draft.
    const std::string draft = boost::json::serialize(replaced);
    const std::vector<WireCase> cases{
        // First: the draft carries the version the deployment has now.
        {"replace", [draft](auto c, auto&) {
             return MutationService::replaceObject(c, patchableDeployments, "shop", "web", draft);
         },
         "PUT", "/apis/apps/v1/namespaces/shop/deployments/web", "application/yaml", draft},
        {"scale", [](auto c, auto&) { return MutationService::scale(c, patchableDeployments, "shop", "web", 0); }, "PATCH",
         "/apis/apps/v1/namespaces/shop/deployments/web/scale", "application/merge-patch+json",
         R"({"spec":{"replicas":0}})"},
        {"suspend", [](auto c, auto&) { return MutationService::setSuspended(c, patchableCronJobs, "shop", "nightly", true); },
         "PATCH", "/apis/batch/v1/namespaces/shop/cronjobs/nightly", "application/merge-patch+json",
         R"({"spec":{"suspend":true}})"},
        {"cordon", [nodeUID](auto c, auto&) { return MutationService::cordon(c, "n1", nodeUID, true); }, "PATCH",
         "/api/v1/nodes/n1", "application/json-patch+json",
         R"([{"op":"test","path":"/metadata/uid","value":")" + nodeUID +
             R"("},{"op":"add","path":"/spec/unschedulable","value":true}])"},
        {"labels", [](auto c, auto&) {
             // The second map is nullopt and leaves no trace in the body: a merge patch has to
             // name only what it changes.
             return MutationService::patchMetadata(c, patchableDeployments, "shop", "web",
                                                   std::map<std::string, std::optional<std::string>>{{"tier", "db"}},
                                                   std::nullopt);
         },
         "PATCH", "/apis/apps/v1/namespaces/shop/deployments/web", "application/merge-patch+json",
         R"({"metadata":{"labels":{"tier":"db"}}})"},
        {"delete", [deploymentUID](auto c, auto&) {
             // A grace period of 0 is a real value, delete at once, and has to reach the body;
             // only nullopt leaves the member out.
             return MutationService::deleteObject(c, patchableDeployments, "shop", "web", deploymentUID,
                                                  MutationService::PropagationPolicy::foreground, 0);
         },
         "DELETE", "/apis/apps/v1/namespaces/shop/deployments/web", "application/json",
         R"({"propagationPolicy":"Foreground","preconditions":{"uid":")" + deploymentUID +
             R"("},"gracePeriodSeconds":0})"},
        {"evict", [podUID, podVersion](auto c, auto&) {
             // Unlike the delete above, an eviction names the resourceVersion as well as the uid,
             // so a pod that changed since it was read is not evicted.
             return MutationService::evictPod(c, "shop", "p1", podUID, podVersion, std::nullopt);
         },
         "POST", "/api/v1/namespaces/shop/pods/p1/eviction", "application/json",
         R"({"apiVersion":"policy/v1","kind":"Eviction","metadata":{"name":"p1","namespace":"shop"},
             "deleteOptions":{"preconditions":{"uid":")" + podUID + R"(","resourceVersion":")" + podVersion + R"("}}})"},
    };
    for (const auto& wire : cases) {
        SCOPED_TRACE(wire.name);
        // Without this, onlyRequest would also count the requests of the cases before.
        server.clearRequests();
        clienttest::run(wire.write(client, ""));
        const auto request = onlyRequest();
        EXPECT_EQ(request.method, wire.method);
        EXPECT_EQ(request.path, wire.path);
        EXPECT_EQ(request.rawQuery, "");
        EXPECT_EQ(request.headers.at("content-type"), wire.contentType);
        EXPECT_EQ(request.headers.at("accept"), "application/json");
        // Both sides are parsed, so spacing and member order do not matter. This works for the
        // YAML draft too, since its text is JSON.
        EXPECT_EQ(boost::json::parse(request.body), boost::json::parse(wire.body));
    }
    // The requests had the right shape; these two lines check that they also took effect. No case
    // deletes the node or the CronJob, so both can still be read here.
    EXPECT_EQ(stored("", "nodes", "", "n1")["spec"].as_object()["unschedulable"], true);
    EXPECT_EQ(stored("batch", "cronjobs", "shop", "nightly")["spec"].as_object()["suspend"], true);
}

// The stamp depends on the clock, so the test checks its format and then that the server stored
// the same text that was sent.
TEST_F(MutationServiceServerTest, RestartStampsThePodTemplateInWholeUTCSeconds)
{
    clienttest::run(MutationService::rolloutRestart(client, patchableDeployments, "shop", "web"));
    const auto request = onlyRequest();
    EXPECT_EQ(request.headers.at("content-type"), "application/strategic-merge-patch+json");
    const auto body = boost::json::parse(request.body);
    // In a JSON pointer "~1" stands for a slash, so the last part is the single key
    // "kubectl.kubernetes.io/restartedAt" and not two levels.
    const std::string stamp(body.at_pointer("/spec/template/metadata/annotations/kubectl.kubernetes.io~1restartedAt").as_string());
    // regex_match has to cover the whole text: 2025-01-01T00:00:00Z passes, while a fraction such
    // as 00.5Z or an offset such as +00:00 does not.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << stamp;
    auto deployment = stored("apps", "deployments", "shop", "web");
    EXPECT_EQ(boost::json::value(deployment).at_pointer("/spec/template/metadata/annotations/kubectl.kubernetes.io~1restartedAt").as_string(),
              stamp);
}

TEST_F(MutationServiceServerTest, DeleteWithoutUIDSendsNothingAndReadsAsAConflict)
{
    // An absent uid and an empty one are treated alike. The log stays empty, so this 409 is made
    // on the client's side: without a uid there would be no precondition, and the delete could hit
    // a newer object of the same name.
    for (const std::optional<std::string>& uid : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_EQ(clienttest::failureOf(MutationService::deleteObject(client, patchableDeployments, "shop", "web", uid,
                                                                      MutationService::PropagationPolicy::background,
                                                                      std::nullopt)),
                  "HTTP 409 (conflict): Reload and review the object: its UID or resourceVersion is missing.");
    }
    EXPECT_TRUE(server.requests().empty());
}

// The name is the same but the uid is new, as when someone deletes and recreates the deployment
// while the old one is still on screen. The refusal here comes from the server, which compares the
// uid in the request with the stored one.
TEST_F(MutationServiceServerTest, DeleteOfARecreatedObjectIsRefusedByTheUIDPrecondition)
{
    const std::string oldUID = std::string(stored("apps", "deployments", "shop", "web")["metadata"].as_object()["uid"].as_string());
    server.remove({{"apps", "deployments"}, "shop", "web"});
    server.seed(json(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"shop"},
        "spec":{"replicas":1,"selector":{"matchLabels":{"app":"web"}},
                "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"c","image":"nginx"}]}}}})"));
    const std::string failure = clienttest::failureOf(MutationService::deleteObject(
        client, patchableDeployments, "shop", "web", oldUID, MutationService::PropagationPolicy::background, std::nullopt));
    EXPECT_TRUE(failure.starts_with("HTTP 409 (conflict): ")) << failure;
    EXPECT_NE(failure.find("Precondition failed: UID in precondition"), std::string::npos) << failure;
    // The new deployment has to survive the refused delete.
    EXPECT_TRUE(server.object({{"apps", "deployments"}, "shop", "web"}));
}

TEST_F(MutationServiceServerTest, CordonOfARecreatedNodeChangesNothing)
{
    // The cordon patch starts with a test of /metadata/uid. When that test fails, a JSON Patch is
    // dropped as a whole, so the add of unschedulable behind it does not happen.
    const std::string failure = clienttest::failureOf(MutationService::cordon(client, "n1", "not-the-uid", true));
    EXPECT_TRUE(failure.starts_with("HTTP ")) << failure;
    // A failed patch test does not read as a conflict, unlike the uid precondition of a delete.
    // Code that looks for "HTTP 409" will not catch this one.
    EXPECT_FALSE(failure.starts_with("HTTP 409")) << failure;
    EXPECT_FALSE(stored("", "nodes", "", "n1")["spec"].as_object().contains("unschedulable"));
}

TEST_F(MutationServiceServerTest, ServerWarningsComeBackInOrder)
{
    kubetest::Fault fault;
    fault.method = "PATCH";
    // The quotation marks inside the first text have to come back just as they were set, without
    // escapes left over.
    fault.warnings = {"first \"quoted\"", "second"};
    server.setFault("/apis/apps/v1/namespaces/shop/deployments/web/scale", fault);
    // The write still succeeds: warnings are its return value and not a failure.
    const auto warnings = clienttest::run(MutationService::scale(client, patchableDeployments, "shop", "web", 3));
    EXPECT_EQ(warnings, (MutationService::Warnings{"first \"quoted\"", "second"}));
}

TEST_F(MutationServiceServerTest, RunNowCopiesTheTemplateWithExactIntegersAndOwnsTheJob)
{
    const auto cronJob = JSONValue::fromJSON(stored("batch", "cronjobs", "shop", "nightly"));
    clienttest::run(MutationService::createJobFromCronJob(cronJob, patchableCronJobs, "nightly-manual-1700000000", client));
    const auto request = onlyRequest();
    EXPECT_EQ(request.path, "/apis/batch/v1/namespaces/shop/jobs");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    // Searches the raw text, so that the digits themselves are compared and no parser can round
    // both sides alike.
    EXPECT_NE(request.body.find("\"activeDeadlineSeconds\":9007199254740993"), std::string::npos) << request.body;
    auto job = stored("batch", "jobs", "shop", "nightly-manual-1700000000");
    const boost::json::value value(job);
    // The "~1" is the slash in the annotation's key, as in the restart test.
    EXPECT_EQ(value.at_pointer("/metadata/annotations/cronjob.kubernetes.io~1instantiate"), "manual");
    // The label comes from the metadata of the jobTemplate, not from the CronJob's own metadata,
    // which has no labels here.
    EXPECT_EQ(value.at_pointer("/metadata/labels/team"), "a");
    EXPECT_EQ(value.at_pointer("/metadata/ownerReferences/0/kind"), "CronJob");
    // The owner's uid has to be the one the server gave the CronJob; it ties the Job to that
    // object and not just to its name.
    EXPECT_EQ(value.at_pointer("/metadata/ownerReferences/0/uid").as_string(), *cronJob.path({"metadata", "uid"})->string());
    EXPECT_EQ(value.at_pointer("/metadata/ownerReferences/0/controller"), true);
    // The same name again: the server refuses it as a conflict.
    const std::string again = clienttest::failureOf(
        MutationService::createJobFromCronJob(cronJob, patchableCronJobs, "nightly-manual-1700000000", client));
    EXPECT_TRUE(again.starts_with("HTTP 409 (conflict): ")) << again;
}

TEST_F(MutationServiceServerTest, AMalformedCronJobSendsNothing)
{
    // Lacks the uid and has an empty jobTemplate. The message starts with "other:" and not with an
    // HTTP status because the Job cannot be built, so no request is made.
    auto cronJob = JSONValue::parse(R"({"metadata":{"name":"nightly","namespace":"shop"},"spec":{"jobTemplate":{}}})");
    const std::string failure =
        clienttest::failureOf(MutationService::createJobFromCronJob(cronJob, patchableCronJobs, "x", client));
    EXPECT_EQ(failure, "other: The CronJob is missing fields needed to build a Job (name, uid, or jobTemplate).");
    EXPECT_TRUE(server.requests().empty());
}

// Each write puts the given name into one segment of its URL; the last entry does so with the
// namespace. A name that would change the number or meaning of the segments must fail while the
// URL is built.
TEST_F(MutationServiceServerTest, NamesThatAreNotOnePathSegmentNeverReachAnotherPath)
{
    using Write = std::function<boost::asio::awaitable<MutationService::Warnings>(std::string name)>;
    const std::vector<std::pair<std::string, Write>> writes{
        {"scale", [&](std::string name) { return MutationService::scale(client, patchableDeployments, "shop", name, 1); }},
        {"labels", [&](std::string name) {
             return MutationService::patchMetadata(client, patchableDeployments, "shop", name,
                                                   std::map<std::string, std::optional<std::string>>{{"a", "b"}},
                                                   std::nullopt);
         }},
        {"replace", [&](std::string name) {
             return MutationService::replaceObject(client, patchableDeployments, "shop", name, "kind: Deployment\n");
         }},
        {"evict", [&](std::string name) { return MutationService::evictPod(client, "shop", name, "u", "1", std::nullopt); }},
        {"evict from namespace", [&](std::string name) {
             return MutationService::evictPod(client, name, "p1", "u", "1", std::nullopt);
         }},
    };
    for (const auto& [write, run] : writes) {
        // "a/b" would add a segment, ".." would climb to the parent, and "." would vanish when the
        // path is resolved.
        for (const char* name : {"a/b", "..", "."}) {
            SCOPED_TRACE(write + " " + name);
            const std::string failure = clienttest::failureOf(run(name));
            EXPECT_TRUE(failure.starts_with("Could not build request URL for ")) << failure;
        }
    }
    // Five writes with three names each make fifteen attempts, and none may reach the server.
    EXPECT_TRUE(server.requests().empty());
    // A name with "?", "#" or a space stays inside its own segment.
    clienttest::failureOf(MutationService::scale(client, patchableDeployments, "shop", "we b?x=1#f", 1));
    const auto request = onlyRequest();
    // The recorded path is the decoded one. Had the question mark been sent as it is, the path
    // would end at "we b" and "x=1" would show up in rawQuery.
    EXPECT_EQ(request.path, "/apis/apps/v1/namespaces/shop/deployments/we b?x=1#f/scale");
    EXPECT_EQ(request.rawQuery, "");
}

TEST_F(MutationServiceServerTest, TaintsAreReplacedWholeAtTheLoadedVersion)
{
    const auto node = stored("", "nodes", "", "n1");
    // Read before any save, so it fits the first setTaints and is out of date for the second.
    const std::string version = std::string(node.at("metadata").as_object().at("resourceVersion").as_string());
    // One taint lacks a time and the other a value. Reading them back with nodeTaints must give
    // nullopt in the same places, not empty strings.
    const std::vector<NodeTaint> taints{{"dedicated", "gpu", "NoSchedule", std::nullopt},
                                        {"spot", std::nullopt, "NoExecute", "2025-01-01T00:00:00Z"}};
    clienttest::run(MutationService::setTaints(client, "n1", taints, version));
    const auto saved = MutationService::nodeTaints(JSONValue::fromJSON(stored("", "nodes", "", "n1")));
    EXPECT_EQ(saved, taints);
    // The version read before that save is stale now.
    const std::string failure = clienttest::failureOf(MutationService::setTaints(client, "n1", {}, version));
    EXPECT_TRUE(failure.starts_with("HTTP 409 (conflict): ")) << failure;
}

TEST(MutationServiceBodies, TaintPatchWritesNullForNoTaintsAndLeavesOutEmptyValues)
{
    // In a merge patch null removes a member, so an empty list deletes spec.taints instead of
    // storing an empty array.
    EXPECT_EQ(MutationService::taintPatch({}, "7").toJSON(),
              boost::json::parse(R"({"metadata":{"resourceVersion":"7"},"spec":{"taints":null}})"));
    // An empty value counts as no value: the taint is written with key, effect and timeAdded only.
    EXPECT_EQ(MutationService::taintPatch({{"a", "", "NoSchedule", "t"}}, "7").toJSON(),
              boost::json::parse(
                  R"({"metadata":{"resourceVersion":"7"},"spec":{"taints":[{"key":"a","effect":"NoSchedule","timeAdded":"t"}]}})"));
}

TEST(MutationServiceBodies, MetadataAndFinalizerPatches)
{
    // nullopt has two meanings here. As the value of a key it becomes null, which removes that
    // label; in place of a whole map it leaves the map out of the patch.
    EXPECT_EQ(MutationService::metadataPatch(std::map<std::string, std::optional<std::string>>{{"gone", std::nullopt}},
                                             std::nullopt)
                  .toJSON(),
              boost::json::parse(R"({"metadata":{"labels":{"gone":null}}})"));
    // With neither map the patch is still a valid object, but it changes nothing.
    EXPECT_EQ(MutationService::metadataPatch(std::nullopt, std::nullopt).toJSON(), boost::json::parse(R"({"metadata":{}})"));
    // The order matters: both tests stand before the replace, so the finalizers change only if the
    // uid and the version are still those that were read. The empty list given as the first
    // argument is written as [] and not as null.
    EXPECT_EQ(MutationService::finalizerRemovalPatch({}, "u", "9").toJSON(),
              boost::json::parse(R"([{"op":"test","path":"/metadata/uid","value":"u"},
                                     {"op":"test","path":"/metadata/resourceVersion","value":"9"},
                                     {"op":"replace","path":"/metadata/finalizers","value":[]}])"));
}

// The precondition holds no resourceVersion, so a delete still goes through when the object was
// merely updated in the meantime, but not when it was recreated.
TEST(MutationServiceBodies, DeleteOptionsCarryTheUIDOnlyAndGraceOnlyWhenGiven)
{
    EXPECT_EQ(MutationService::deleteBody("u", MutationService::PropagationPolicy::orphan, std::nullopt).toJSON(),
              boost::json::parse(R"({"propagationPolicy":"Orphan","preconditions":{"uid":"u"}})"));
}

TEST(MutationServiceBodies, EvictionCarriesTheReviewedIdentityAndGraceOnlyWhenGiven)
{
    EXPECT_EQ(MutationService::evictionBody("shop", "web-1", "u1", "42", std::nullopt).toJSON(),
              boost::json::parse(R"({"apiVersion":"policy/v1","kind":"Eviction","metadata":{"name":"web-1","namespace":"shop"},
                                     "deleteOptions":{"preconditions":{"uid":"u1","resourceVersion":"42"}}})"));
    // Guards against treating 0 as "not given": an explicit zero has to appear in the text.
    EXPECT_NE(MutationService::evictionBody("shop", "web-1", "u1", "42", 0).serialized().find("\"gracePeriodSeconds\":0"),
              std::string::npos);
    // An eviction needs both halves of the pod's identity, so an empty version throws instead of
    // giving a body with a weaker precondition.
    EXPECT_THROW(MutationService::evictionBody("shop", "web-1", "u1", "", std::nullopt), client::DynamicClientError);
}

TEST(MutationServiceBodies, NodeTaintsSkipsEntriesWithoutTextKeyOrEffect)
{
    // Of the four entries two remain. "b" has no effect and "x" is not an object, so both are
    // skipped; "c" stays although its value is the number 3, which is read as no value.
    const auto node = JSONValue::parse(R"({"spec":{"taints":[{"key":"a","effect":"NoSchedule","value":"1"},
        {"key":"b"},{"key":"c","effect":"NoExecute","value":3,"timeAdded":"t"},"x"]}})");
    EXPECT_EQ(MutationService::nodeTaints(node),
              (std::vector<NodeTaint>{{"a", "1", "NoSchedule", std::nullopt}, {"c", std::nullopt, "NoExecute", "t"}}));
    // Taints that are not an array, and a document that is not an object, read as no taints and do
    // not throw.
    EXPECT_TRUE(MutationService::nodeTaints(JSONValue::parse(R"({"spec":{"taints":{}}})")).empty());
    EXPECT_TRUE(MutationService::nodeTaints(JSONValue::parse(R"([])")).empty());
}

TEST(MutationServiceBodies, JobKeepsAnExistingInstantiateAnnotationAsManual)
{
    // The parallelism is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one, so
    // the copy must keep the unsigned form to print the same digits.
    const auto cronJob = JSONValue::parse(R"({"metadata":{"name":"n","namespace":"s","uid":"u"},
        "spec":{"jobTemplate":{"metadata":{"annotations":{"cronjob.kubernetes.io/instantiate":"scheduled","x":"y"},"name":"ignored"},
                               "spec":{"parallelism":18446744073709551615}}}})");
    const auto job = MutationService::jobFromCronJob(cronJob, "n-manual-1");
    // The template's own "scheduled" is overwritten while its other annotation stays, and its name
    // gives way to the one passed in.
    EXPECT_EQ(*job.path({"metadata", "annotations", "cronjob.kubernetes.io/instantiate"})->string(), "manual");
    EXPECT_EQ(*job.path({"metadata", "annotations", "x"})->string(), "y");
    EXPECT_EQ(*job.path({"metadata", "name"})->string(), "n-manual-1");
    // A template without labels gives a Job without the member, not one with an empty object.
    EXPECT_EQ(job.path({"metadata", "labels"}), nullptr);
    EXPECT_NE(job.serialized().find("\"parallelism\":18446744073709551615"), std::string::npos) << job.serialized();
}

} // namespace
} // namespace dorvane::writes
