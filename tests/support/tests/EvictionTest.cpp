/*
 * Tests the pod eviction subresource and how PodDisruptionBudgets restrain it. Every test starts
 * with three ready pods labelled app=web, seeds the budgets it needs and posts evictions through
 * evict. Replies carry the verdict: 201 allowed, 429 refused by a budget, 409 for a failed
 * precondition. Whether the pod really went is read from the server's store, because a dry run
 * answers just like a real eviction.
 */
#include "tests/support/tests/ServerFixture.h"

#include "tests/Platform/kube/models/FixtureBody.h"

namespace kubetest::testing {
namespace {

class EvictionTest : public ServerFixture {
protected:
    void SetUp() override {
        // Three healthy pods are the base for the budget arithmetic in the tests below; changing
        // the number changes which evictions are allowed.
        for (const char* name : {"web-1", "web-2", "web-3"}) seedReadyPod(name, "web");
    }
    void seedReadyPod(const std::string& name, const std::string& app) {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                                       R"(","namespace":"default","labels":{"app":")" + app + R"("}},
            "spec":{"nodeName":"node-a","containers":[{"name":"app","image":"app:1"}]},
            "status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}})").as_object());
    }
    // The spec is raw JSON placed unquoted into the object, so it must be a complete JSON value.
    // Seeding the same name again is expected to replace the earlier budget.
    void seedBudget(const std::string& name, const std::string& spec) {
        server.seed(boost::json::parse(R"({"apiVersion":"policy/v1","kind":"PodDisruptionBudget","metadata":{"name":")" +
                                       name + R"(","namespace":"default"},"spec":)" + spec + "}")
                        .as_object());
    }
    // Without deleteOptions the member is left out of the body altogether; otherwise the text is
    // inserted as it is and must be valid JSON.
    Reply evict(const std::string& pod, const std::string& deleteOptions = "") {
        std::string body = R"({"apiVersion":"policy/v1","kind":"Eviction","metadata":{"name":")" + pod +
                           R"(","namespace":"default"})" + (deleteOptions.empty() ? "" : ",\"deleteOptions\":" + deleteOptions) + "}";
        return call("POST", "/api/v1/namespaces/default/pods/" + pod + "/eviction", body);
    }
    bool exists(const std::string& pod) { return server.object({{"", "pods"}, "default", pod}).has_value(); }
};

TEST_F(EvictionTest, AnEvictionWithoutABudgetDeletesThePod) {
    auto reply = evict("web-1");
    ASSERT_EQ(reply.status, 201) << reply.body;
    auto status = parse(reply.body);
    EXPECT_EQ(status.at("kind"), "Status");
    EXPECT_EQ(status.at("status"), "Success");
    EXPECT_EQ(status.at("code"), 201);
    EXPECT_FALSE(exists("web-1"));
    auto missing = evict("web-1");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(parse(missing.body).at("message"), "pods \"web-1\" not found");
}

TEST_F(EvictionTest, StalePreconditionsAreAConflictAndDryRunKeepsThePod) {
    // The uid can't match the seeded pod's, so the delete must be refused with a conflict and
    // leave the pod in place.
    auto reply = evict("web-1", R"({"preconditions":{"uid":"not-the-uid"}})");
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(parse(reply.body).at("reason"), "Conflict");
    EXPECT_TRUE(exists("web-1"));
    EXPECT_EQ(evict("web-1", R"({"dryRun":["All"]})").status, 201);
    EXPECT_TRUE(exists("web-1"));
    // The path names web-1 but the body names web-2, and that disagreement makes the request
    // itself invalid.
    auto mismatch = call("POST", "/api/v1/namespaces/default/pods/web-1/eviction",
                         R"({"apiVersion":"policy/v1","kind":"Eviction","metadata":{"name":"web-2"}})");
    EXPECT_EQ(mismatch.status, 400);
}

TEST_F(EvictionTest, ABudgetRefusesWith429UntilItIsRelaxed) {
    seedBudget("web-pdb", R"({"minAvailable":2,"selector":{"matchLabels":{"app":"web"}}})");
    // Three healthy pods minus two required leaves room for one disruption. After it, 2 - 2 = 0,
    // so the next eviction is refused.
    EXPECT_EQ(evict("web-1").status, 201);
    auto refused = evict("web-2");
    ASSERT_EQ(refused.status, 429) << refused.body;
    auto status = parse(refused.body);
    // The recorded body of a real refusal, with this budget's numbers.
    auto expected = parse(dorvane::kube::testing::fixtureText("eviction/eviction-429-pdb-status.json"));
    // The bodies are compared as whole documents. Replacing just the first cause's message means
    // everything else must equal the recorded one.
    expected["details"].as_object()["causes"].as_array()[0].as_object()["message"] =
        "The disruption budget web-pdb needs 2 healthy pods and has 2 currently";
    EXPECT_EQ(status, expected);
    EXPECT_TRUE(exists("web-2"));

    // With one pod required and two left, web-2 may go; then 1 - 1 = 0 and web-3 is refused.
    server.modify({{"policy", "poddisruptionbudgets"}, "default", "web-pdb"},
                  [](boost::json::object& pdb) { pdb["spec"].as_object()["minAvailable"] = 1; });
    EXPECT_EQ(evict("web-2").status, 201);
    EXPECT_EQ(evict("web-3").status, 429);
}

TEST_F(EvictionTest, BudgetArithmeticFollowsTheDisruptionController) {
    // Percentages are taken of the three pods and rounded up: 66% is 1.98, so 2 must stay and one
    // may go, while 67% is 2.01, so all 3 must stay. A selector for app in "db" matches no pod
    // here and so doesn't restrain web-1, whereas an empty selector matches every pod.
    struct Case {
        std::string spec;
        bool allowed;
    } cases[] = {
        {R"({"maxUnavailable":1,"selector":{"matchLabels":{"app":"web"}}})", true},
        {R"({"maxUnavailable":0,"selector":{"matchLabels":{"app":"web"}}})", false},
        {R"({"minAvailable":"66%","selector":{"matchLabels":{"app":"web"}}})", true},
        {R"({"minAvailable":"67%","selector":{"matchLabels":{"app":"web"}}})", false},
        {R"({"minAvailable":"100%","selector":{"matchLabels":{"app":"web"}}})", false},
        {R"({"minAvailable":3,"selector":{"matchExpressions":[{"key":"app","operator":"In","values":["db"]}]}})", true},
        {R"({"minAvailable":3,"selector":{}})", false},
    };
    for (const auto& c : cases) {
        seedBudget("budget", c.spec);
        // The dry run leaves all three pods in place, so each case starts from the same count.
        auto reply = evict("web-1", R"({"dryRun":["All"]})");
        EXPECT_EQ(reply.status, c.allowed ? 201 : 429) << c.spec << " " << reply.body;
    }
}

TEST_F(EvictionTest, AnEvictedPodWithAFinalizerStaysTerminatingAndIsNotCountedAgainstTheBudget) {
    // The finalizer keeps the object stored after deletion, which then shows only as a
    // deletionTimestamp.
    server.modify({{"", "pods"}, "default", "web-1"}, [](boost::json::object& pod) {
        pod["metadata"].as_object()["finalizers"] = boost::json::array{"example.com/hold"};
    });
    seedBudget("web-pdb", R"({"minAvailable":3,"selector":{"matchLabels":{"app":"web"}}})");
    EXPECT_EQ(evict("web-1").status, 429);
    // The budget needs all three pods, so it has to be lifted for a moment to bring web-1 into the
    // terminating state.
    server.remove({{"policy", "poddisruptionbudgets"}, "default", "web-pdb"});
    ASSERT_EQ(evict("web-1").status, 201);
    auto terminating = server.object({{"", "pods"}, "default", "web-1"});
    ASSERT_TRUE(terminating) << "the finalizer holds the pod";
    EXPECT_TRUE(terminating->at("metadata").as_object().contains("deletionTimestamp"));
    // The same budget returns, but just web-2 and web-3 count as healthy now, which is fewer than
    // the 3 it needs.
    seedBudget("web-pdb", R"({"minAvailable":3,"selector":{"matchLabels":{"app":"web"}}})");
    EXPECT_EQ(evict("web-1").status, 201) << "a terminating pod is evicted whatever the budget";
    EXPECT_EQ(evict("web-2").status, 429) << "and it no longer counts as healthy";
}

TEST_F(EvictionTest, TwoBudgetsForOnePodAreAServerError) {
    // Either budget alone would allow one disruption among three pods, so the failure must come
    // from both covering web-1; the empty selector of "b" matches it as well.
    seedBudget("a", R"({"maxUnavailable":1,"selector":{"matchLabels":{"app":"web"}}})");
    seedBudget("b", R"({"maxUnavailable":1,"selector":{}})");
    auto reply = evict("web-1");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(parse(reply.body).at("message"),
              "This pod has more than one PodDisruptionBudget, which the eviction subresource does not support.");
    EXPECT_TRUE(exists("web-1"));
}

}  // namespace
}  // namespace kubetest::testing
