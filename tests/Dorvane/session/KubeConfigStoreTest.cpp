/*
 * Checks KubeConfigStore along the way a kubeconfig travels: finding its path from the
 * environment, loading it, listing its contexts and choosing what to show. Most tests build a
 * KubeConfig in memory with the small builders below and call the store's functions on it
 * directly. Tests that need real paths derive from a fixture that gives each of them its own
 * temporary home directory. Rule-like behaviour is written as tables of cases, and each failure
 * prints the case it came from.
 */
#include "Dorvane/session/KubeConfigStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;
using dorvane::KubeConfigStore;
using dorvane::KubeContextEntry;
using dorvane::kube::KubeConfig;

namespace {

// The random suffix keeps test processes running side by side out of each other's home. Only the
// .kube directory is created, so its config file is missing until a test writes it.
class KubeConfigLocationTest : public testing::Test {
protected:
    KubeConfigLocationTest()
    {
        std::random_device random;
        home_ = fs::temp_directory_path() / ("dorvane-home-" + std::to_string(random()));
        fs::create_directories(home_ / ".kube");
    }
    ~KubeConfigLocationTest() override { fs::remove_all(home_); }

    fs::path home_;
};

// Builds a document from (context, cluster, user) names. The cluster and user lists stay empty and
// the namespace unset, so a test that adds no entries gets contexts whose references lead nowhere.
KubeConfig config(std::vector<std::tuple<std::string, std::string, std::string>> contexts)
{
    KubeConfig document;
    for (auto& [name, cluster, user] : contexts)
        document.contexts.push_back({name, {cluster, user, std::nullopt}, {}});
    return document;
}

dorvane::kube::NamedCluster cluster(std::string name, std::string server)
{
    dorvane::kube::NamedCluster entry;
    entry.name = std::move(name);
    entry.cluster.server = std::move(server);
    return entry;
}

dorvane::kube::NamedUser user(std::string name, std::string token)
{
    dorvane::kube::NamedUser entry;
    entry.name = std::move(name);
    entry.user.token = std::move(token);
    return entry;
}

} // namespace

TEST_F(KubeConfigLocationTest, FollowsTheKubeconfigListRules)
{
    const fs::path present = home_ / "present";
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before anything looks it up.
    std::ofstream(present) << "kind: Config\n";
    fs::create_directories(home_ / "a-directory");

    struct Case {
        const char* name;
        std::optional<std::string> value;
        fs::path expected;
    };
    // An empty value counts as unset, but one made only of separators names no file at all and
    // gives /dev/null. Otherwise the first existing path wins; if none exists, the first path
    // listed is returned, so that a later message can name it.
    const std::vector<Case> cases{
        {"unset", std::nullopt, home_ / ".kube" / "config"},
        {"empty", "", home_ / ".kube" / "config"},
        {"a lone separator", ":", "/dev/null"},
        {"separators only", "::", "/dev/null"},
        {"a missing path, then a tilde path that exists", "/nowhere/config:~/present", present},
        {"two missing paths", "/nowhere/a::/nowhere/b", "/nowhere/a"},
        {"a directory counts as existing", (home_ / "a-directory").string() + ":" + present.string(),
         home_ / "a-directory"},
        {"a lone tilde", "~", home_},
        {"an unknown user's tilde stays", "~no-such-user-here/config", "~no-such-user-here/config"},
    };
    for (const auto& c : cases) {
        // HOME comes from this map, so a tilde expands to the temporary home and not to that of
        // whoever runs the test. The map is built anew for each case because it is moved into the
        // call.
        std::map<std::string, std::string, std::less<>> variables{{"HOME", home_.string()}};
        if (c.value)
            variables.emplace("KUBECONFIG", *c.value);
        EXPECT_EQ(KubeConfigStore::defaultURL(dorvane::EnvironmentVariables(std::move(variables))), c.expected)
            << c.name;
    }
}

TEST(KubeConfigStore, ListsContextsSortedLikeAFileBrowserWithTheFirstServerOfTheirCluster)
{
    // Digits compare as numbers and case is ignored: Dev2 comes before dev10, where a plain text
    // order would put 10 before 2. The cluster "lost" gets no entry below, which leaves alpha
    // without a server.
    KubeConfig document = config({{"dev10", "shared", "u"}, {"Dev2", "shared", "u"}, {"alpha", "lost", "u"},
                                  {"beta", "shared", "u"}, {"Beta", "other", "u"}});
    document.contexts[0].context.namespaceName = "team";
    document.clusters = {cluster("shared", "https://first:6443"), cluster("shared", "https://second:6443"),
                         cluster("other", "https://other")};

    const auto entries = KubeConfigStore::entries(document);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    // Names equal but for case keep their document order.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "Beta", "Dev2", "dev10"}));
    // The last entry is document.contexts[0], so the namespace set there arrives with it. Two
    // clusters are named "shared", and the first one supplies the server.
    EXPECT_EQ(entries[4], (KubeContextEntry{"dev10", "shared", "u", "team", "https://first:6443"}));
    EXPECT_EQ(entries[0].server, std::nullopt);
    EXPECT_EQ(entries[0].serverDisplay(), std::nullopt);
}

TEST(KubeConfigStore, ASignatureChangesExactlyWithWhatTheContextUses)
{
    // Index 0 in each list belongs to prod and index 1 to dev. The edits below rely on this: a
    // change at index 1 must leave prod's signature alone.
    KubeConfig before = config({{"prod", "c1", "u1"}, {"dev", "c2", "u2"}});
    before.clusters = {cluster("c1", "https://a"), cluster("c2", "https://b")};
    before.users = {user("u1", "old"), user("u2", "x")};
    const auto original = KubeConfigStore::signature(before, "prod");
    ASSERT_TRUE(original);
    EXPECT_EQ(original->cluster->server, "https://a");

    struct Case {
        const char* name;
        std::function<void(KubeConfig&)> edit;
        bool changes;
    };
    const std::vector<Case> cases{
        {"another context's user", [](KubeConfig& c) { c.users[1].user.token = "y"; }, false},
        {"another cluster", [](KubeConfig& c) { c.clusters[1].cluster.server = "https://c"; }, false},
        {"the current context", [](KubeConfig& c) { c.currentContext = "dev"; }, false},
        {"a new token", [](KubeConfig& c) { c.users[0].user.token = "new"; }, true},
        {"the CA", [](KubeConfig& c) { c.clusters[0].cluster.certificateAuthorityData = "Q0E="; }, true},
        {"the namespace", [](KubeConfig& c) { c.contexts[0].context.namespaceName = "ns"; }, true},
        {"the cluster entry gone", [](KubeConfig& c) { c.clusters.erase(c.clusters.begin()); }, true},
    };
    for (const auto& c : cases) {
        // Each edit works on a fresh copy, so no case sees the change of an earlier one.
        KubeConfig after = before;
        c.edit(after);
        EXPECT_EQ(KubeConfigStore::signature(after, "prod") != original, c.changes) << c.name;
    }
    // Context names are matched with case, unlike the sorting of the list: "Prod" finds nothing
    // although "prod" exists.
    EXPECT_EQ(KubeConfigStore::signature(before, "Prod"), std::nullopt);

    // A context that exists has a signature even if its cluster and user entries do not. The two
    // names are kept and the other three fields are empty, so adding the entries later counts as a
    // change.
    KubeConfig dangling = config({{"x", "missing", "missing"}});
    EXPECT_EQ(KubeConfigStore::signature(dangling, "x"),
              (KubeConfigStore::ContextSignature{"missing", "missing", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(KubeConfigStore, ShowsTheServerAsHostAndPort)
{
    struct Case {
        std::optional<std::string> server;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases{
        {"https://10.0.0.1:6443/prefix?x=1", "10.0.0.1:6443"},
        {"https://10.0.0.1", "10.0.0.1"},
        {"https://my%2Dhost.example:443", "my%2Dhost.example:443"},
        {"https://[fd00::1]:6443", "[fd00::1]:6443"},
        {"https://host:06443", "host:6443"},
        {"https://host:99999", "https://host:99999"},
        {"10.0.0.1:6443", "10.0.0.1:6443"},
        {"not a url", "not a url"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        KubeContextEntry entry{"c", "k", "u", std::nullopt, c.server};
        EXPECT_EQ(entry.serverDisplay(), c.shown) << c.server.value_or("(none)");
    }
}

TEST(KubeConfigStore, PicksTheContextNamespaceAndFirstNonEmptyName)
{
    using Names = std::vector<std::string>;
    // The first argument is binding: if it is given but not listed, the result is empty and the
    // other names are not tried. The second and third are only hints, skipped when not listed, and
    // after them comes the first listed context.
    const Names listed{"a", "b", "c"};
    EXPECT_EQ(KubeConfigStore::preferredContext("b", "c", "a", listed), "b");
    EXPECT_EQ(KubeConfigStore::preferredContext("z", "c", "a", listed), std::nullopt);
    EXPECT_EQ(KubeConfigStore::preferredContext(std::nullopt, "z", "c", listed), "c");
    EXPECT_EQ(KubeConfigStore::preferredContext(std::nullopt, "b", "c", listed), "b");
    EXPECT_EQ(KubeConfigStore::preferredContext(std::nullopt, std::nullopt, "z", listed), "a");
    EXPECT_EQ(KubeConfigStore::preferredContext(std::nullopt, "a", "a", Names{}), std::nullopt);

    // Both "*" and an empty string count as no choice, in either argument, and "default" is the
    // last resort.
    EXPECT_EQ(KubeConfigStore::preferredNamespace("*", "team"), "team");
    EXPECT_EQ(KubeConfigStore::preferredNamespace("", std::nullopt), "default");
    EXPECT_EQ(KubeConfigStore::preferredNamespace("*", "*"), "default");
    EXPECT_EQ(KubeConfigStore::preferredNamespace("own", "stored"), "own");

    EXPECT_EQ(KubeConfigStore::firstNonEmpty("", "ctx"), "ctx");
    EXPECT_EQ(KubeConfigStore::firstNonEmpty(std::nullopt, ""), std::nullopt);
    EXPECT_EQ(KubeConfigStore::firstNonEmpty("own", "default"), "own");
}

TEST_F(KubeConfigLocationTest, TheFirstLoadGivesThePhaseTextsForAMissingEmptyOrContextlessFile)
{
    const fs::path file = home_ / ".kube" / "config";
    // Turns the outcome into text so that one comparison covers both ways out. An exception of
    // another type is not caught here and fails the test.
    auto failure = [](const fs::path& path) -> std::string {
        try {
            KubeConfigStore::load(path);
        } catch (const KubeConfigStore::LoadError& e) {
            return e.description();
        }
        return "loaded";
    };

    EXPECT_EQ(failure(file), "No kubeconfig found at " + file.string());

    // A file without contexts is not a load error: it loads and gives an empty list, and the
    // caller words the message with noContextsMessage.
    for (const char* text : {"", "# nothing yet\n", "apiVersion: v1\nkind: Config\ncontexts: []\n"}) {
        std::ofstream(file, std::ios::trunc) << text;
        auto document = KubeConfigStore::load(file);
        EXPECT_TRUE(KubeConfigStore::entries(document).empty()) << text;
    }
    EXPECT_EQ(KubeConfigStore::noContextsMessage(file), "No contexts found in " + file.string());
    EXPECT_EQ(KubeConfigStore::missingContextMessage("kind-dev"),
              "Context kind-dev is missing from kubeconfig. Choose another context to rebind.");

    std::ofstream(file, std::ios::trunc) << "contexts: [\n";
    // rfind with position 0 can match only at the start, so this is a prefix test. The parser's
    // own wording after the prefix is left open.
    EXPECT_EQ(failure(file).rfind("Could not load kubeconfig: ", 0), 0u) << failure(file);
    // A directory passes the existence check and fails in the loader.
    EXPECT_EQ(failure(home_ / ".kube").rfind("Could not load kubeconfig: ", 0), 0u);
}

TEST_F(KubeConfigLocationTest, ReadsContextsAndSignaturesFromARealFile)
{
    const fs::path file = home_ / ".kube" / "config";
    const std::string text = R"(apiVersion: v1
kind: Config
clusters:
- name: kind
  cluster:
    server: https://127.0.0.1:39123
contexts:
- name: kind-dev
  context: {cluster: kind, user: dev, namespace: team}
- name: kind-admin
  context: {cluster: kind, user: admin}
current-context: kind-admin
users:
- name: dev
  user: {token: one}
- name: admin
  user: {token: two}
)";
    std::ofstream(file) << text;
    const auto before = KubeConfigStore::load(file);
    const auto entries = KubeConfigStore::entries(before);
    ASSERT_EQ(entries.size(), 2u);
    // The list is sorted, so kind-admin comes first although the file names kind-dev first.
    EXPECT_EQ(entries[0], (KubeContextEntry{"kind-admin", "kind", "admin", std::nullopt, "https://127.0.0.1:39123"}));
    EXPECT_EQ(entries[1].defaultNamespace, "team");
    EXPECT_EQ(entries[1].serverDisplay(), "127.0.0.1:39123");

    std::string edited = text;
    // The count 10 is the length of "token: two". Only admin's token changes, so kind-dev, which
    // shares the cluster but not the user, must keep its signature.
    edited.replace(edited.find("token: two"), 10, "token: three");
    std::ofstream(file, std::ios::trunc) << edited;
    const auto after = KubeConfigStore::load(file);
    EXPECT_EQ(KubeConfigStore::signature(after, "kind-dev"), KubeConfigStore::signature(before, "kind-dev"));
    EXPECT_NE(KubeConfigStore::signature(after, "kind-admin"), KubeConfigStore::signature(before, "kind-admin"));
}
