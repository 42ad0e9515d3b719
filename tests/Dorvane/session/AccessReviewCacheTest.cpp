/*
 * Checks what the cache answers when asked whether a verb is allowed on a kind in a namespace,
 * with three outcomes: allowed, denied or undecided. The first tests fill the cache by hand and
 * need no server. The later ones run real reviews against a test API server, where each review
 * posts one request and its answer feeds the stored rules, the set of incomplete namespaces and
 * the log. Those tests share a fixture whose io_context runs only inside the helpers, so nothing
 * advances between two checks.
 */
#include "Dorvane/session/AccessReviewCache.h"

#include "Platform/kube/ClientConfigurationBuilder.h"
#include "Platform/kube/KubeConfigLoader.h"
#include "Platform/log/Log.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/support/TestApiServer.h"
#include "tests/support/async/TestTask.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <random>

namespace asio = boost::asio;
namespace fs = std::filesystem;
using dorvane::AccessReviewCache;
using dorvane::ResourceRule;
using dorvane::client::ResourceKind;
using namespace std::chrono_literals;

namespace {

using kubetest::TestTask;

// Sets only the group and the resource and leaves the other fields at their defaults. An empty
// group is the Kubernetes core group, so kind("", "pods") means core pods.
ResourceKind kind(std::string group, std::string resource)
{
    ResourceKind k;
    k.group = std::move(group);
    k.resource = std::move(resource);
    return k;
}

using List = std::optional<std::vector<std::string>>;

// An absent list (nullopt) differs from an empty one here: it stands for a field the rule does not
// carry at all. Names are absent unless a test passes them.
ResourceRule rule(std::vector<std::string> verbs, List groups, List resources, List names = std::nullopt)
{
    return ResourceRule{std::move(verbs), std::move(groups), std::move(resources), std::move(names)};
}

// Spells out the three states so that a failed check prints a word. The empty case is tested
// first, because reading *answer from an empty optional is undefined behaviour.
std::string answerText(std::optional<bool> answer)
{
    return !answer ? "undecided" : *answer ? "allowed" : "denied";
}

TEST(AccessReviewCacheAllows, AnswersFromTheStoredRulesOfTheNamespace)
{
    AccessReviewCache cache;
    // With nothing stored the answer is undecided, not denied, since no review has spoken for the
    // namespace yet.
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods"), "default")), "undecided");

    // The third "shop" rule has wildcard verbs and resources but no groups. If absent groups
    // counted as a wildcard, it would allow everything in "shop" and the denied rows below would
    // fail. "empty" is a reviewed namespace without rules, which is not the same as one that has
    // no entry.
    cache.setRulesByNamespace({
        {"shop",
         {rule({"get", "list"}, std::vector<std::string>{""}, std::vector<std::string>{"pods", "pods/portforward"}),
          rule({"patch"}, std::vector<std::string>{"apps"}, std::vector<std::string>{"deployments"},
               std::vector<std::string>{"web"}),
          rule({"*"}, std::nullopt, std::vector<std::string>{"*"})}},
        {"open", {rule({"*"}, std::vector<std::string>{"*"}, std::vector<std::string>{"*"})}},
        {"empty", {}},
        {"partial", {rule({"get"}, std::vector<std::string>{""}, std::vector<std::string>{"configmaps"})}},
    });
    // Being in this set changes only the outcome of a question that no rule matches. In "partial",
    // configmaps still match and are allowed, while secrets match nothing and become undecided;
    // the same miss in "empty" is denied.
    cache.setIncompleteNamespaces({"partial"});

    struct Case {
        const char* verb;
        const char* group;
        const char* resource;
        const char* namespaceName;
        const char* expected;
    };
    // Each row is independent, because allows() is only asked and the cache is not changed between
    // rows. The message after the check names the row that failed.
    for (const auto& c : std::initializer_list<Case>{
             {"get", "", "pods", "shop", "allowed"},
             {"list", "", "pods", "shop", "allowed"},
             {"delete", "", "pods", "shop", "denied"},
             {"get", "", "pods/log", "shop", "denied"},          // no subresource expansion
             {"get", "", "pods/portforward", "shop", "allowed"}, // listed by name
             {"get", "apps", "pods", "shop", "denied"},          // core group only
             {"Get", "", "pods", "shop", "denied"},              // case-sensitive
             {"patch", "apps", "deployments", "shop", "allowed"}, // resourceNames never consulted
             {"delete", "apps", "deployments", "shop", "denied"}, // absent apiGroups matches nothing
             {"escalate", "rbac.authorization.k8s.io", "roles", "open", "allowed"},
             {"get", "", "pods/portforward", "open", "allowed"},
             {"get", "", "pods", "empty", "denied"},
             {"get", "", "configmaps", "partial", "allowed"},
             {"get", "", "secrets", "partial", "undecided"},
             {"get", "", "pods", "never-reviewed", "undecided"},
         }) {
        EXPECT_EQ(answerText(cache.allows(c.verb, kind(c.group, c.resource), c.namespaceName)), c.expected)
            << c.verb << " " << c.group << "/" << c.resource << " in " << c.namespaceName;
    }
}

// The count of 2 comes from the first rules assignment and the first {"a"}. The repeated values
// are equal to what is held, and the empty set equals the initial state, so none of those three
// calls notifies.
TEST(AccessReviewCacheAllows, AssigningAnEqualValueIsSilent)
{
    AccessReviewCache cache;
    int notifications = 0;
    cache.changed.connect([&] { ++notifications; });
    AccessReviewCache::RulesByNamespace rules{{"a", {rule({"get"}, std::vector<std::string>{""}, std::nullopt)}}};
    cache.setRulesByNamespace(rules);
    cache.setRulesByNamespace(rules);
    cache.setIncompleteNamespaces({});
    cache.setIncompleteNamespaces({"a"});
    cache.setIncompleteNamespaces({"a"});
    EXPECT_EQ(notifications, 2);
    // Resources go from absent to {"pods"} while verbs and groups stay the same, so the comparison
    // has to reach into the single rule to see a change.
    rules["a"][0].resources = std::vector<std::string>{"pods"}; // one field differs
    cache.setRulesByNamespace(rules);
    EXPECT_EQ(notifications, 3);
}

// Log records of the "access" category, captured while the fixture lives.
class AccessLogCapture {
public:
    // The sink keeps a pointer to this object, so the object must stay in place until its
    // destructor installs an empty sink. Two captures alive at once would not work, as the second
    // replaces the sink of the first.
    AccessLogCapture()
    {
        dorvane::log::setSink([this](const dorvane::log::Record& record) {
            if (record.category != "access")
                return;
            std::lock_guard lock(mutex_);
            // Stores lines as "level: message", for example "info: rules review for default: ...",
            // which is the form the tests compare. Building new strings means a line does not
            // depend on the record after the call.
            lines_.push_back(std::string(dorvane::log::levelName(record.level)) + ": " + std::string(record.message));
        });
    }
    ~AccessLogCapture() { dorvane::log::setSink({}); }
    // Returns a copy taken under the lock, so a caller can look through it while the sink goes on
    // adding lines. A later call is needed to see newer ones.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Gives each test its own server, kubeconfig, cache and log capture, so an empty cache or log at
// the start of a test can be relied on.
class AccessReviewCacheServerTest : public ::testing::Test {
protected:
    AccessReviewCacheServerTest()
    {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folder, which the destructor deletes.
        std::random_device random;
        folder = fs::temp_directory_path() / ("dorvane-access-" + std::to_string(random()));
        fs::create_directories(folder);
        // The kubeconfig must be on disk before the next line loads it, and client() later builds
        // its configurations from that loaded copy.
        server.writeKubeconfig(folder / "config");
        config = dorvane::kube::loadKubeConfig(folder / "config");
        // The first rule names no namespace and holds in both namespaces the tests review. The
        // second is bound to "default", which is why deleting configmaps is allowed there and
        // denied in "kube-system".
        server.setRules(server.credentials().restrictedUser,
                        {kubetest::AccessRule{{"get", "list", "watch"}, {""}, {"pods", "pods/log"}, {}, {}},
                         kubetest::AccessRule{{"create", "delete"}, {""}, {"configmaps"}, {}, {"default"}}});
    }
    ~AccessReviewCacheServerTest() override { fs::remove_all(folder); }

    dorvane::client::DynamicClient client(const std::string& context) const
    {
        return dorvane::client::DynamicClient(dorvane::kube::makeClientConfiguration(config, context));
    }

    // Runs one review to its end on the test's io_context, standing in for the main thread.
    void review(const std::string& namespaceName, const dorvane::client::DynamicClient& with)
    {
        // The handler sets done whether the review returned or threw, and it drops the exception,
        // so tests judge a failure by the cache and the log. Both arguments may be references to
        // temporaries of the caller, because this method does not return before run() has finished
        // the work.
        bool done = false;
        asio::co_spawn(io, cache.review(namespaceName, with), [&](std::exception_ptr) { done = true; });
        // An io_context that ran out of work stays stopped, and run() would return at once on the
        // second review of a test without this restart.
        io.restart();
        io.run();
        ASSERT_TRUE(done);
    }

    std::size_t reviewRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path == AccessReviewCache::reviewPath)
                ++count;
        return count;
    }

    // Members are destroyed from the bottom up: the log sink is removed first, then the cache
    // goes, then the settle helper, and only then the io_context that helper refers to. Keep this
    // order when adding members.
    kubetest::TestApiServer server;
    fs::path folder;
    dorvane::kube::KubeConfig config;
    asio::io_context io;
    dorvane::testing::SettleOnExit settled{io};
    AccessReviewCache cache;
    AccessLogCapture log;
};

TEST_F(AccessReviewCacheServerTest, TheRestrictedUserIsAllowedAndDeniedAsTheServerSays)
{
    review("default", client("restricted"));

    // Both sides are parsed before comparing, so key order and white space in the sent body do not
    // matter.
    const auto sent = boost::json::parse(server.requests().back().body);
    EXPECT_EQ(sent, boost::json::parse(R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectRulesReview",
                                           "spec":{"namespace":"default"}})"));
    EXPECT_EQ(server.requests().back().method, "POST");

    EXPECT_EQ(answerText(cache.allows("list", kind("", "pods"), "default")), "allowed");
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods/log"), "default")), "allowed");
    EXPECT_EQ(answerText(cache.allows("delete", kind("", "configmaps"), "default")), "allowed");
    EXPECT_EQ(answerText(cache.allows("delete", kind("", "pods"), "default")), "denied");
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods/portforward"), "default")), "denied");
    EXPECT_EQ(answerText(cache.allows("get", kind("", "secrets"), "default")), "denied");
    // The rules stored for "default" say nothing about another namespace, so this stays undecided
    // until the second review below.
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods"), "kube-system")), "undecided");

    review("kube-system", client("restricted"));
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods"), "kube-system")), "allowed");
    EXPECT_EQ(answerText(cache.allows("delete", kind("", "configmaps"), "kube-system")), "denied");
    EXPECT_EQ(cache.rulesByNamespace().size(), 2u);

    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text. The rule count that follows is left open.
    EXPECT_EQ(lines.front().rfind("info: rules review for default: ", 0), 0u) << lines.front();
    EXPECT_NE(lines.front().find(" rules, incomplete=false"), std::string::npos) << lines.front();
}

TEST_F(AccessReviewCacheServerTest, AnAdministratorMayDoAnything)
{
    // The fixture sets rules only for the restricted user, so these answers rest on what the test
    // server grants the admin context by itself.
    review("default", client("admin"));
    EXPECT_EQ(answerText(cache.allows("delete", kind("apps", "deployments"), "default")), "allowed");
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods/portforward"), "default")), "allowed");
}

TEST_F(AccessReviewCacheServerTest, AnIncompleteAnswerLeavesUnmatchedQuestionsUndecided)
{
    // The fault replaces the server's own answer with one rule, get on pods, marked as incomplete.
    // A match is still allowed, but delete on pods finds no rule and is undecided.
    server.setFault(std::string(AccessReviewCache::reviewPath),
                    kubetest::Fault::withStatus(201, R"({"kind":"SelfSubjectRulesReview","apiVersion":"authorization.k8s.io/v1",
                        "spec":{"namespace":"default"},
                        "status":{"resourceRules":[{"verbs":["get"],"apiGroups":[""],"resources":["pods"]}],
                                  "nonResourceRules":[],"incomplete":true,"evaluationError":"webhook unreachable"}})"));
    review("default", client("restricted"));
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods"), "default")), "allowed");
    EXPECT_EQ(answerText(cache.allows("delete", kind("", "pods"), "default")), "undecided");
    EXPECT_EQ(cache.incompleteNamespaces(), AccessReviewCache::NamespaceSet{"default"});
    EXPECT_EQ(log.lines().back(), "info: rules review for default: 1 rules, incomplete=true");

    // A later complete answer replaces the rules but does not take the namespace out of the set.
    server.clearFaults();
    review("default", client("restricted"));
    EXPECT_EQ(cache.incompleteNamespaces(), AccessReviewCache::NamespaceSet{"default"});
    EXPECT_EQ(answerText(cache.allows("get", kind("", "pods/log"), "default")), "allowed");
    // The complete rules hold no delete on pods, which alone would mean denied. The namespace is
    // still in the incomplete set, so the miss remains undecided.
    EXPECT_EQ(answerText(cache.allows("delete", kind("", "pods"), "default")), "undecided");
}

TEST_F(AccessReviewCacheServerTest, AFailedReviewStoresNothingAndIsLogged)
{
    struct Case {
        kubetest::Fault fault;
        const char* logged; // the start of the error line
    };
    // Two cases fail by HTTP status and two by a 201 body that is not JSON or has a string where
    // the rule list belongs. For the last two only the fixed start of the line is compared.
    for (const auto& c : std::vector<Case>{
             {kubetest::Fault::withStatus(500, "boom"), "error: rules review for default failed: HTTP 500: boom"},
             {kubetest::Fault::withStatus(403, "no"), "error: rules review for default failed: HTTP 403: no"},
             {kubetest::Fault::withStatus(201, "not json"), "error: rules review for default failed: "},
             {kubetest::Fault::withStatus(201, R"({"status":{"resourceRules":"x","incomplete":false}})"),
              "error: rules review for default failed: "},
         }) {
        server.setFault(std::string(AccessReviewCache::reviewPath), c.fault);
        review("default", client("restricted"));
        EXPECT_TRUE(cache.rulesByNamespace().empty());
        EXPECT_EQ(answerText(cache.allows("delete", kind("", "pods"), "default")), "undecided");
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().rfind(c.logged, 0), 0u) << log.lines().back();
    }

    // The next attempt reviews the namespace again and succeeds.
    server.clearFaults();
    review("default", client("restricted"));
    // Denied instead of undecided shows that rules are now stored, because the same question was
    // undecided after every failed attempt.
    EXPECT_EQ(answerText(cache.allows("delete", kind("", "pods"), "default")), "denied");
}

TEST_F(AccessReviewCacheServerTest, AnAnswerWithoutStatusStoresNothingSilently)
{
    server.setFault(std::string(AccessReviewCache::reviewPath),
                    kubetest::Fault::withStatus(201, R"({"kind":"SelfSubjectRulesReview","spec":{"namespace":"default"}})"));
    review("default", client("restricted"));
    EXPECT_TRUE(cache.rulesByNamespace().empty());
    // A body without a status is treated differently from one with a malformed status, which the
    // test above expects to be logged as an error.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AccessReviewCacheServerTest, ACancelledReviewStoresAndLogsNothing)
{
    // The first pass holds back a normal answer and the second a 500, so neither late rules nor a
    // late error may leave a trace after cancelling.
    for (bool failing : {false, true}) {
        kubetest::Fault slow = failing ? kubetest::Fault::withStatus(500, "late") : kubetest::Fault{};
        slow.delayBeforeHead = 500ms;
        server.setFault(std::string(AccessReviewCache::reviewPath), slow);
        // The server keeps the requests of the first pass, so the second must wait for the count
        // to grow, not merely to be above zero.
        const auto before = reviewRequests();

        TestTask task(io, cache.review("default", client("restricted")));
        // Wait until the request is at the server, then cancel while its answer is held back.
        ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return reviewRequests() > before; }));
        task.cancel();
        ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return task.done(); }));
        EXPECT_TRUE(cache.rulesByNamespace().empty()) << failing;
        EXPECT_TRUE(log.lines().empty()) << failing;
    }
}

} // namespace
