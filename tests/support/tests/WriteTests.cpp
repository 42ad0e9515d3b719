/*
 * Sends creates, updates, patches and deletes to a test API server over HTTP and checks both the
 * reply and what is left in the store. Objects are set up either by a request or directly through
 * `server.seed`, and `server.object` looks behind the reply at the stored state. Several tests
 * build on their own earlier writes, since each successful change moves the version that later
 * requests are judged against. The order of calls within a test therefore matters.
 */
#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

// Holds the request path and body that several tests share.
class WriteTest : public ServerFixture {
protected:
    const std::string pods = "/api/v1/namespaces/default/pods";
    // Names no namespace, so the one in the URL decides where it lands and the same body can be
    // posted to several namespaces.
    const std::string configMap = R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"cm"},"data":{"a":"1"}})";
};

TEST_F(WriteTest, CreateFillsServerFieldsAndASecondCreateIsAlreadyExists) {
    auto created = call("POST", "/api/v1/namespaces/default/configmaps", configMap);
    ASSERT_EQ(created.status, 201) << created.body;
    auto object = parse(created.body);
    EXPECT_EQ(object.at("kind"), "ConfigMap");
    EXPECT_EQ(object.at("metadata").at("namespace"), "default");
    EXPECT_FALSE(object.at("metadata").at("uid").as_string().empty());
    // The comparison holds because nothing else has written since the create, so the object's
    // version is still the server's latest.
    EXPECT_EQ(object.at("metadata").at("resourceVersion").as_string(), std::to_string(server.resourceVersion()));
    EXPECT_TRUE(object.at("metadata").as_object().contains("creationTimestamp"));
    auto again = call("POST", "/api/v1/namespaces/default/configmaps", configMap);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(parse(again.body).at("reason"), "AlreadyExists");
    EXPECT_EQ(parse(again.body).at("message"), "configmaps \"cm\" already exists");
    // The name `cm` is free there, so the failure can come only from the namespace, which has to
    // exist before anything is created in it.
    auto missingNamespace = call("POST", "/api/v1/namespaces/nowhere/configmaps", configMap);
    EXPECT_EQ(missingNamespace.status, 404);
    EXPECT_EQ(parse(missingNamespace.body).at("message"), "namespaces \"nowhere\" not found");
}

TEST_F(WriteTest, DryRunChangesNothing) {
    auto created = call("POST", "/api/v1/namespaces/default/configmaps?dryRun=All", configMap);
    EXPECT_EQ(created.status, 201);
    // The reply is a normal 201, so only the store shows that nothing was kept.
    EXPECT_FALSE(server.object({{"", "configmaps"}, "default", "cm"}));
    // A real create this time, giving the dry-run delete and patch something to act on. The
    // version is taken after it, so any write by those two would show as a difference at the end.
    call("POST", "/api/v1/namespaces/default/configmaps", configMap);
    auto version = server.resourceVersion();
    // A delete can carry `dryRun` in its options body as a list, whereas the create and patch here
    // use the query parameter.
    auto deleted = call("DELETE", "/api/v1/namespaces/default/configmaps/cm", R"({"dryRun":["All"]})");
    EXPECT_EQ(deleted.status, 200);
    EXPECT_TRUE(server.object({{"", "configmaps"}, "default", "cm"}));
    auto patched = call("PATCH", "/api/v1/namespaces/default/configmaps/cm?dryRun=All", R"({"data":{"a":"2"}})",
                        {{"Content-Type", "application/merge-patch+json"}});
    // The reply shows the patched value 2 as if it had been saved, while the stored object still
    // has 1.
    EXPECT_EQ(parse(patched.body).at("data").at("a"), "2");
    EXPECT_EQ(server.object({{"", "configmaps"}, "default", "cm"})->at("data").at("a"), "1");
    EXPECT_EQ(server.resourceVersion(), version);
}

TEST_F(WriteTest, PutWithAStaleVersionIsAConflictAndYamlIsAccepted) {
    auto created = parse(call("POST", "/api/v1/namespaces/default/configmaps", configMap).body);
    std::string version(created.at("metadata").at("resourceVersion").as_string());
    // The version is quoted so that YAML reads it as a string, as the API requires, and not as a
    // number. The same goes for the value "2".
    std::string yaml = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cm\n  resourceVersion: \"" + version +
                       "\"\ndata:\n  a: \"2\"\n  b: yes-please\n";
    auto updated = call("PUT", "/api/v1/namespaces/default/configmaps/cm", yaml, {{"Content-Type", "application/yaml"}});
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(parse(updated.body).at("data").at("b"), "yes-please");
    // The identical body is sent again. The first PUT changed the data and so moved the stored
    // version on, which leaves the version written in this YAML one update behind.
    auto stale = call("PUT", "/api/v1/namespaces/default/configmaps/cm", yaml, {{"Content-Type", "application/yaml"}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(parse(stale.body).at("reason"), "Conflict");
    EXPECT_EQ(parse(stale.body).at("message"),
              "Operation cannot be fulfilled on configmaps \"cm\": the object has been modified; please apply your "
              "changes to the latest version and try again");
    // The list is never closed, so the body fails to parse and is refused as a bad request before
    // any version is compared.
    auto badYaml = call("PUT", "/api/v1/namespaces/default/configmaps/cm", "a: [1,\n", {{"Content-Type", "application/yaml"}});
    EXPECT_EQ(badYaml.status, 400);
}

TEST_F(WriteTest, StrategicMergeMergesByKeyAndReplacesListsWithoutOne) {
    // The seeded lists cover both behaviours: containers are matched by `name` and conditions by
    // `type`, while a node's taints have no merge key.
    server.seed(boost::json::parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"default"},
      "spec":{"replicas":1,"template":{"spec":{"containers":[{"name":"a","image":"a:1"},{"name":"b","image":"b:1"}]}}},
      "status":{"conditions":[{"type":"Available","status":"True"},{"type":"Progressing","status":"True"}]}})").as_object());
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"n1"},
      "spec":{"taints":[{"key":"a","effect":"NoSchedule"},{"key":"b","effect":"NoSchedule"}]}})").as_object());
    // Starting from a:1 and b:1, the patch updates b to b:2, removes a through its `$patch` marker
    // and appends c. The result is b then c: surviving entries keep their place and new ones go
    // last.
    auto patched = call("PATCH", "/apis/apps/v1/namespaces/default/deployments/web",
                        R"({"metadata":{"labels":{"x":"y"}},"spec":{"template":{"spec":{"containers":[
                             {"name":"b","image":"b:2"},{"name":"a","$patch":"delete"},{"name":"c","image":"c:1"}]}}}})",
                        {{"Content-Type", "application/strategic-merge-patch+json"}});
    ASSERT_EQ(patched.status, 200) << patched.body;
    // The parsed document is kept in a variable because `containers` refers into it; calling
    // `parse` inside the expression would leave the reference dangling.
    auto object = parse(patched.body);
    const auto& containers = object.at("spec").at("template").at("spec").at("containers").as_array();
    ASSERT_EQ(containers.size(), 2u);
    EXPECT_EQ(containers.at(0).at("name"), "b");
    EXPECT_EQ(containers.at(0).at("image"), "b:2");
    EXPECT_EQ(containers.at(1).at("name"), "c");
    // The patch changed the spec, which counts as a new generation. Only the spec drives this
    // number, so a label change alone would not explain it.
    EXPECT_EQ(object.at("metadata").at("generation"), 2);
    // Only Available is sent, and it goes through the status path. Merging by `type` turns its
    // status to False and leaves Progressing in place, so two conditions remain.
    auto status = call("PATCH", "/apis/apps/v1/namespaces/default/deployments/web/status",
                       R"({"status":{"conditions":[{"type":"Available","status":"False"}]}})",
                       {{"Content-Type", "application/strategic-merge-patch+json"}});
    auto statusDocument = parse(status.body);
    const auto& conditions = statusDocument.at("status").at("conditions").as_array();
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions.at(0).at("status"), "False");
    EXPECT_EQ(conditions.at(1).at("type"), "Progressing");
    // With no merge key the list is replaced as a whole: taints a and b disappear and c alone is
    // left, where a merge would have given three.
    auto node = call("PATCH", "/api/v1/nodes/n1", R"({"spec":{"taints":[{"key":"c","effect":"NoExecute"}],"unschedulable":true}})",
                     {{"Content-Type", "application/strategic-merge-patch+json"}});
    auto nodeDocument = parse(node.body);
    const auto& taints = nodeDocument.at("spec").at("taints").as_array();
    ASSERT_EQ(taints.size(), 1u);
    EXPECT_EQ(taints.at(0).at("key"), "c");
    // In a merge patch, null deletes the key. `x` was the only label, and the emptied `labels` map
    // is dropped from the object as well.
    auto removeLabel = call("PATCH", "/apis/apps/v1/namespaces/default/deployments/web", R"({"metadata":{"labels":{"x":null}}})",
                            {{"Content-Type", "application/merge-patch+json"}});
    EXPECT_FALSE(parse(removeLabel.body).at("metadata").as_object().contains("labels"));
}

TEST_F(WriteTest, JsonPatchAppliesOperationsAndAFailedTestIsRejected) {
    call("POST", "/api/v1/namespaces/default/configmaps", configMap);
    // Operations run in order, so the test of `a` passes before `a` is removed. In a JSON Pointer
    // `~1` stands for a slash, which makes `/data/b~1c` the single key `b/c` and not a nested
    // path.
    auto ok = call("PATCH", "/api/v1/namespaces/default/configmaps/cm",
                   R"([{"op":"test","path":"/data/a","value":"1"},{"op":"add","path":"/data/b~1c","value":"2"},{"op":"remove","path":"/data/a"}])",
                   {{"Content-Type", "application/json-patch+json"}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    auto data = parse(ok.body).at("data").as_object();
    EXPECT_FALSE(data.contains("a"));
    EXPECT_EQ(data.at("b/c"), "2");
    // The stored value is "2", so the test fails and the request is answered 422: the patch is
    // well formed but cannot be applied.
    auto failed = call("PATCH", "/api/v1/namespaces/default/configmaps/cm", R"([{"op":"test","path":"/data/b~1c","value":"9"}])",
                       {{"Content-Type", "application/json-patch+json"}});
    EXPECT_EQ(failed.status, 422);
    // A `resourceVersion` inside a patch acts as a precondition and not as a value to store. The
    // object has moved past version 1, so the patch conflicts.
    auto staleVersion = call("PATCH", "/api/v1/namespaces/default/configmaps/cm", R"({"metadata":{"resourceVersion":"1"}})",
                             {{"Content-Type", "application/merge-patch+json"}});
    EXPECT_EQ(staleVersion.status, 409);
    // The content type selects the patch format, so an unknown one is refused even though `{}`
    // would change nothing.
    auto unsupported = call("PATCH", "/api/v1/namespaces/default/configmaps/cm", "{}", {{"Content-Type", "text/plain"}});
    EXPECT_EQ(unsupported.status, 415);
}

TEST_F(WriteTest, DeletePreconditionsAreCheckedAndFinalizersHoldTheObject) {
    auto created = parse(call("POST", "/api/v1/namespaces/default/configmaps",
                              R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"held","finalizers":["example.com/keep"]}})")
                             .body);
    // Kept because the conflict message quotes the object's real UID, and the later delete has to
    // name it to succeed.
    std::string uid(created.at("metadata").at("uid").as_string());
    // Both failed preconditions must leave the object untouched, or the matching delete further
    // down would find nothing to mark.
    auto wrongUid = call("DELETE", "/api/v1/namespaces/default/configmaps/held", R"({"preconditions":{"uid":"other"}})");
    EXPECT_EQ(wrongUid.status, 409);
    EXPECT_EQ(parse(wrongUid.body).at("message").as_string(),
              "Operation cannot be fulfilled on configmaps \"held\": Precondition failed: UID in precondition: other, UID in object meta: " + uid);
    auto wrongVersion = call("DELETE", "/api/v1/namespaces/default/configmaps/held", R"({"preconditions":{"resourceVersion":"1"}})");
    EXPECT_EQ(wrongVersion.status, 409);
    // The UID matches, but the finalizer is still there, so the delete only sets
    // `deletionTimestamp` and the object stays in the store.
    auto marked = call("DELETE", "/api/v1/namespaces/default/configmaps/held", R"({"preconditions":{"uid":")" + uid + R"("}})");
    ASSERT_EQ(marked.status, 200);
    EXPECT_TRUE(parse(marked.body).at("metadata").as_object().contains("deletionTimestamp"));
    EXPECT_TRUE(server.object({{"", "configmaps"}, "default", "held"}));
    // Null clears the finalizer list. As the object is already marked for deletion, this patch is
    // what finally removes it, with no second DELETE.
    auto released = call("PATCH", "/api/v1/namespaces/default/configmaps/held", R"({"metadata":{"finalizers":null}})",
                         {{"Content-Type", "application/merge-patch+json"}});
    EXPECT_EQ(released.status, 200);
    EXPECT_FALSE(server.object({{"", "configmaps"}, "default", "held"}));
}

TEST_F(WriteTest, DeletingAnOwnerCollectsItsDependentsUnlessOrphaned) {
    auto owner = server.seed(boost::json::parse(R"({"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":"rs","namespace":"default"},"spec":{}})").as_object());
    std::string uid(owner.at("metadata").at("uid").as_string());
    // Captures `uid` by reference, so a pod made after `uid` is reassigned belongs to the new
    // owner. Ownership goes by UID and not just by the name `rs`, which both owners share.
    auto dependent = [&](const std::string& name) {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                                       R"(","namespace":"default","ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"rs","uid":")" +
                                       uid + R"("}]}})").as_object());
    };
    dependent("p1");
    auto status = call("DELETE", "/apis/apps/v1/namespaces/default/replicasets/rs", R"({"propagationPolicy":"Background"})");
    EXPECT_EQ(parse(status.body).at("status"), "Success");
    // Checked straight after the reply, without polling, so the server must have collected the
    // dependents by the time it answers.
    EXPECT_FALSE(server.object({{"", "pods"}, "default", "p1"}));
    // The first owner is gone, so the same name is seeded again. The new object has its own UID,
    // which has to be read back before `p2` can refer to it.
    owner = server.seed(boost::json::parse(R"({"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":"rs","namespace":"default"},"spec":{}})").as_object());
    uid = std::string(owner.at("metadata").at("uid").as_string());
    dependent("p2");
    // Here the policy travels in the query, while the Background delete above put it in the body;
    // both forms have to work.
    auto orphaning = call("DELETE", "/apis/apps/v1/namespaces/default/replicasets/rs?propagationPolicy=Orphan");
    EXPECT_EQ(orphaning.status, 200) << orphaning.body;
    auto orphan = server.object({{"", "pods"}, "default", "p2"});
    ASSERT_TRUE(orphan);
    // Orphaning keeps the pod but cuts its link to the deleted owner. That was its only reference,
    // so the whole `ownerReferences` field goes.
    EXPECT_FALSE(orphan->at("metadata").as_object().contains("ownerReferences")) << boost::json::serialize(*orphan) << " owner " << uid;
}

TEST_F(WriteTest, ScaleSubresourceReadsAndWritesReplicas) {
    server.seed(boost::json::parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"default"},
      "spec":{"replicas":2,"selector":{"matchLabels":{"app":"web"}}},"status":{"replicas":2}})").as_object());
    // The Scale object is not stored; it is a view built from the deployment. Its
    // `status.selector` is the label selector in string form, so matchLabels {"app": "web"}
    // becomes "app=web".
    auto scale = parse(get("/apis/apps/v1/namespaces/default/deployments/web/scale").body);
    EXPECT_EQ(scale.at("kind"), "Scale");
    EXPECT_EQ(scale.at("apiVersion"), "autoscaling/v1");
    EXPECT_EQ(scale.at("spec").at("replicas"), 2);
    EXPECT_EQ(scale.at("status").at("selector"), "app=web");
    auto patched = call("PATCH", "/apis/apps/v1/namespaces/default/deployments/web/scale", R"({"spec":{"replicas":5}})",
                        {{"Content-Type", "application/merge-patch+json"}});
    EXPECT_EQ(parse(patched.body).at("spec").at("replicas"), 5);
    // The write through the view has to land in the deployment's own `spec.replicas`, taking it
    // from 2 to 5, so the store is checked as well as the reply.
    EXPECT_EQ(server.object({{"apps", "deployments"}, "default", "web"})->at("spec").at("replicas"), 5);
}

TEST_F(WriteTest, MainResourceWritesKeepStatusAndStatusWritesKeepSpec) {
    seedPod("default", "p");
    // A copy, so the edits below stay local until the PUT sends them. Both halves are changed at
    // once to show which one each path ignores.
    auto pod = *server.object({{"", "pods"}, "default", "p"});
    pod["status"].as_object()["phase"] = "Failed";
    pod["spec"].as_object()["nodeName"] = "other";
    // On the main path the spec is taken and the status discarded: `nodeName` becomes "other",
    // while the phase remains the seeded Pending instead of Failed.
    auto updated = parse(call("PUT", pods + "/p", boost::json::serialize(pod)).body);
    EXPECT_EQ(updated.at("status").at("phase"), "Pending");
    EXPECT_EQ(updated.at("spec").at("nodeName"), "other");
    // Continues from the reply because it carries the version set by the first PUT; the older copy
    // would now be stale and meet a conflict.
    pod = updated;
    pod["status"].as_object()["phase"] = "Running";
    pod["spec"].as_object()["nodeName"] = "third";
    // The status path does the reverse: the phase becomes Running, and "third" is ignored, leaving
    // `nodeName` at "other".
    auto status = parse(call("PUT", pods + "/p/status", boost::json::serialize(pod)).body);
    EXPECT_EQ(status.at("status").at("phase"), "Running");
    EXPECT_EQ(status.at("spec").at("nodeName"), "other");
}

TEST_F(WriteTest, DeletingANamespaceTakesItsContent) {
    call("POST", "/api/v1/namespaces", R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"gone"}})");
    // Needs the namespace created just above, since a create in an unknown namespace is answered
    // 404.
    call("POST", "/api/v1/namespaces/gone/configmaps", configMap);
    auto reply = call("DELETE", "/api/v1/namespaces/gone");
    EXPECT_EQ(reply.status, 200);
    // The reply shows the namespace as Terminating, yet by the time it arrives both the ConfigMap
    // and the namespace itself have left the store.
    EXPECT_EQ(parse(reply.body).at("status").at("phase"), "Terminating");
    EXPECT_FALSE(server.object({{"", "configmaps"}, "gone", "cm"}));
    EXPECT_FALSE(server.object({{"", "namespaces"}, "", "gone"}));
}

TEST_F(WriteTest, EvictionRemovesThePod) {
    seedPod("default", "p");
    // Eviction is a create on the pod's subresource, hence POST and 201, but no Eviction is looked
    // for afterwards: its effect is that the pod is deleted.
    auto reply = call("POST", pods + "/p/eviction",
                      R"({"apiVersion":"policy/v1","kind":"Eviction","metadata":{"name":"p","namespace":"default"}})");
    EXPECT_EQ(reply.status, 201);
    EXPECT_FALSE(server.object({{"", "pods"}, "default", "p"}));
}

}  // namespace
}  // namespace kubetest::testing
