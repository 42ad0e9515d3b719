#include "Platform/kube/KubeConfigLoader.h"

#include "Platform/kube/KubeConfigError.h"
#include "tests/checks/FixturesDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dorvane::kube {
namespace {

using dorvane::testing::kubeconfigFixtures;

TEST(KubeConfigLoaderTest, ReadsClustersUsersAndContextsInFileOrder)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "csharp-kubeconfig-multi-context.yml");
    EXPECT_EQ(config.location, kubeconfigFixtures() / "csharp-kubeconfig-multi-context.yml");
    EXPECT_EQ(config.currentContext, "federal-context");
    ASSERT_EQ(config.clusters.size(), 4u);
    EXPECT_EQ(config.clusters[0].name, "cow-cluster");
    EXPECT_EQ(config.clusters[0].cluster.server, "http://cow.org:8080");
    EXPECT_EQ(config.clusters[1].cluster.certificateAuthority, kubeconfigFixtures() / "assets/ca.crt");
    EXPECT_TRUE(config.clusters[2].cluster.insecureSkipTlsVerify);
    EXPECT_TRUE(config.clusters[3].cluster.certificateAuthorityData.has_value());
    ASSERT_EQ(config.contexts.size(), 4u);
    EXPECT_EQ(config.contexts[1].name, "queen-anne-context");
    EXPECT_EQ(config.contexts[1].context, (ContextRecord{"pig-cluster", "black-user", "saw-ns"}));
    ASSERT_EQ(config.users.size(), 5u);
    EXPECT_EQ(config.users[0].user.token, "blue-token");
    EXPECT_EQ(config.users[1].user.clientCertificate, kubeconfigFixtures() / "assets/client.crt");
    EXPECT_EQ(config.users[1].user.clientKey, kubeconfigFixtures() / "assets/client.key");
    EXPECT_TRUE(config.users[3].user.clientKeyData.has_value());
    EXPECT_EQ(config.findUser("elliptic-user"), &config.users[4]);
    EXPECT_EQ(config.findContext("nope"), nullptr);
    EXPECT_EQ(config.contexts[0].mark.line, 23u); // the "- context:" line
}

TEST(KubeConfigLoaderTest, ReadsBasicCredentialsAndAnAbsentCurrentContext)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "csharp-kubeconfig-no-current-context.yml");
    EXPECT_FALSE(config.currentContext.has_value());
    ASSERT_EQ(config.users.size(), 1u);
    EXPECT_EQ(config.users[0].user.username, "admin");
    EXPECT_EQ(config.users[0].user.password, "secret");
}

TEST(KubeConfigLoaderTest, ReadsEveryFieldOfAnExecPluginAndTheClusterExtension)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "website-kubeconfig-exec-plugin-v1.yaml");
    ASSERT_EQ(config.users.size(), 1u);
    ASSERT_TRUE(config.users[0].user.exec.has_value());
    const auto& exec = *config.users[0].user.exec;
    EXPECT_EQ(exec.command, "example-client-go-exec-plugin");
    EXPECT_EQ(exec.apiVersion, "client.authentication.k8s.io/v1");
    EXPECT_EQ(exec.env, (std::vector<ExecEnvVar>{{"FOO", "bar"}}));
    EXPECT_EQ(exec.args, (std::vector<std::string>{"arg1", "arg2"}));
    EXPECT_EQ(exec.installHint.substr(0, 58), "example-client-go-exec-plugin is required to authenticate\n");
    EXPECT_TRUE(exec.provideClusterInfo);
    EXPECT_EQ(exec.interactiveMode, "Never");
    ASSERT_TRUE(config.clusters[0].cluster.execExtension.has_value());
    EXPECT_EQ(config.clusters[0].cluster.execExtension->at("you").as_array().size(), 4u);
    EXPECT_EQ(config.clusters[0].cluster.certificateAuthority, "/etc/kubernetes/ca.pem");
}

TEST(KubeConfigLoaderTest, ReadsImpersonationAuthProviderAndTokenFile)
{
    const auto config = parseKubeConfig(R"(
users:
- name: u
  user:
    tokenFile: tokens/current
    as: jane
    as-groups: [developers, "system:authenticated"]
    as-user-extra:
      scopes: [view, edit]
    auth-provider:
      name: oidc
      config:
        client-id: dorvane
)",
                                        "/home/me/.kube/config");
    const auto& user = config.users.at(0).user;
    EXPECT_EQ(user.tokenFile, "/home/me/.kube/tokens/current");
    EXPECT_EQ(user.impersonate, "jane");
    EXPECT_EQ(user.impersonateGroups, (std::vector<std::string>{"developers", "system:authenticated"}));
    EXPECT_EQ(user.impersonateUserExtra.at("scopes"), (std::vector<std::string>{"view", "edit"}));
    ASSERT_TRUE(user.authProvider.has_value());
    EXPECT_EQ(user.authProvider->name, "oidc");
    EXPECT_EQ(user.authProvider->config.at("client-id"), "dorvane");
}

TEST(KubeConfigLoaderTest, LargeMapsLoadInLinearTime)
{
    // Each key was looked up again from the start of its map: 80,000 extra keys took 25 s. At that
    // rate this test would run far past its time-out; in linear time it takes a moment.
    constexpr int keys = 80000;
    std::string text = "users:\n- name: u\n  user:\n    as: jane\n    as-user-extra:\n";
    for (int i = 0; i < keys; ++i)
        text += "      k" + std::to_string(i) + ": [v" + std::to_string(i) + "]\n";
    text += "    auth-provider:\n      name: oidc\n      config:\n";
    for (int i = 0; i < keys / 4; ++i)
        text += "        s" + std::to_string(i) + ": t" + std::to_string(i) + "\n";
    const auto config = parseKubeConfig(text);
    const auto& user = config.users.at(0).user;
    ASSERT_EQ(user.impersonateUserExtra.size(), std::size_t(keys));
    EXPECT_EQ(user.impersonateUserExtra.at("k79999"), std::vector<std::string>{"v79999"});
    ASSERT_EQ(user.authProvider->config.size(), std::size_t(keys / 4));
    EXPECT_EQ(user.authProvider->config.at("s0"), "t0");
}

TEST(KubeConfigLoaderTest, AnEmptyFileIsAnEmptyKubeconfig)
{
    const auto config = parseKubeConfig("# nothing yet\n");
    EXPECT_TRUE(config.contexts.empty());
    EXPECT_FALSE(config.currentContext.has_value());
}

TEST(KubeConfigLoaderTest, RecordsCompareFieldByField)
{
    const char* text = "users:\n- name: a\n  user: {token: one}\n- name: b\n  user: {token: one}\n";
    auto config = parseKubeConfig(text);
    EXPECT_EQ(config.users[0].user, config.users[1].user);
    auto edited = parseKubeConfig("users:\n- name: a\n  user: {token: two}\n");
    EXPECT_NE(config.users[0].user, edited.users[0].user);
}

TEST(KubeConfigLoaderTest, BadInputNamesTheFieldAndWhereItIs)
{
    const std::pair<const char*, const char*> cases[] = {
        {"clusters: [\n", "The kubeconfig is not valid YAML: "},
        {"- a\n- b\n", "The kubeconfig is not valid YAML: its top level is not a mapping"},
        {"clusters:\n  name: x\n", "The kubeconfig field clusters (line 2, column 3) must be a list."},
        {"clusters:\n- name: c\n  cluster:\n    server: https://x\n    insecure-skip-tls-verify: \"yes\"\n",
         "The kubeconfig field clusters[0].cluster.insecure-skip-tls-verify (line 5, column 31) must be true or "
         "false."},
        {"users:\n- name: u\n  user:\n    exec:\n      command: x\n      args: x\n",
         "The kubeconfig field users[0].user.exec.args (line 6, column 13) must be a list of texts."},
        {"contexts:\n- context: {cluster: c}\n", "The kubeconfig field contexts[0].name (line 2, column 3) must be "
                                                 "given."},
        {"users:\n- name: u\n  user:\n    token: [a]\n",
         "The kubeconfig field users[0].user.token (line 4, column 12) must be a text."},
    };
    for (const auto& [text, expected] : cases) {
        try {
            parseKubeConfig(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const KubeConfigError& error) {
            EXPECT_EQ(error.description().substr(0, std::string(expected).size()), expected) << text;
        }
    }
}

TEST(KubeConfigLoaderTest, AliasesNestedPastTheLimitAreRefusedWithoutACrash)
{
    // A hostile file of a few KB: every alias nests the anchor before it 400 levels further down.
    std::string text = "preferences:\n  a0: &a0 " + std::string(400, '[') + std::string(400, ']') + "\n";
    for (int link = 1; link <= 30; ++link)
        text += "  a" + std::to_string(link) + ": &a" + std::to_string(link) + " " + std::string(400, '[') + "*a" +
                std::to_string(link - 1) + std::string(400, ']') + "\n";
    text += "clusters: []\n";
    try {
        parseKubeConfig(text);
        FAIL() << "accepted";
    } catch (const KubeConfigError& error) {
        EXPECT_EQ(error.description(),
                  "The kubeconfig is not valid YAML: The YAML text nests deeper than 512 levels at line 3, column 411.");
    }
}

TEST(KubeConfigLoaderTest, AMissingOrUnreadableFileIsAClearError)
{
    try {
        loadKubeConfig("/nonexistent/dorvane/config");
        FAIL();
    } catch (const KubeConfigError& error) {
        EXPECT_EQ(error.description(),
                  "The kubeconfig /nonexistent/dorvane/config cannot be read: No such file or directory");
    }
    EXPECT_THROW(loadKubeConfig(kubeconfigFixtures()), KubeConfigError); // a directory
}

} // namespace
} // namespace dorvane::kube
