#include "Platform/kube/ClientConfigurationBuilder.h"

#include "Platform/kube/KubeConfigError.h"
#include "Platform/kube/KubeConfigLoader.h"
#include "tests/Platform/kube/models/FixtureBody.h"
#include "tests/checks/FixturesDirectory.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <climits>
#include <fstream>

namespace dorvane::kube {
namespace {

using dorvane::testing::kubeconfigFixtures;

// The Base64 text of one field of a fixture, for texts the tests compose.
std::string fixtureField(const std::string& name, const std::string& key)
{
    const auto text = testing::fixtureText("kubeconfig/" + name);
    const auto at = text.find(key + ": ");
    const auto start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

std::string describeFailure(const KubeConfig& config, const std::string& context)
{
    try {
        makeClientConfiguration(config, context);
    } catch (const KubeConfigError& error) {
        return error.description();
    }
    return "no error";
}

TEST(ClientConfigurationBuilderTest, AClientCertificateFromDataFields)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "csharp-kubeconfig-multi-context.yml");
    const auto client = makeClientConfiguration(config, "victorian-context");
    EXPECT_EQ(client.server, "https://llama.org:443");
    ASSERT_TRUE(client.certificateAuthorityPem.has_value());
    EXPECT_EQ(client.certificateAuthorityPem->rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    const auto* certificate = std::get_if<auth::ClientCertificate>(&client.authentication);
    ASSERT_NE(certificate, nullptr);
    EXPECT_NE(certificate->certificatePem.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(certificate->keyPem.find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(client.description(), "server https://llama.org:443, configured CA, auth client certificate");
}

TEST(ClientConfigurationBuilderTest, ABearerTokenWithSkippedVerification)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "csharp-kubeconfig-multi-context.yml");
    const auto client = makeClientConfiguration(config, "queen-anne-context");
    EXPECT_TRUE(client.insecureSkipTlsVerify);
    EXPECT_FALSE(client.certificateAuthorityPem.has_value());
    EXPECT_EQ(client.authentication, Authentication(auth::Bearer{"black-token"}));
    // The token never reaches the description.
    EXPECT_EQ(client.description().find("black-token"), std::string::npos);
}

TEST(ClientConfigurationBuilderTest, TheTlsServerNameAndTheCertificateAuthority)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "java-kubeconfig-token-ca-data-tls-server-name.yaml");
    const auto client = makeClientConfiguration(config, "test-context");
    EXPECT_EQ(client.server, "https://192.168.1.1:6443");
    EXPECT_EQ(client.tlsServerName, "my-cluster.example.com");
    EXPECT_TRUE(client.certificateAuthorityPem.has_value());
    EXPECT_EQ(client.authentication, Authentication(auth::Bearer{"test-token"}));
}

TEST(ClientConfigurationBuilderTest, AFileTheContextNeedsThatCannotBeReadNamesTheFileAndTheEntry)
{
    const auto config = loadKubeConfig(kubeconfigFixtures() / "csharp-kubeconfig-multi-context.yml");
    EXPECT_EQ(describeFailure(config, "federal-context"),
              "The cluster \"horse-cluster\" (line 10, column 3): certificate-authority " +
                  (kubeconfigFixtures() / "assets/ca.crt").string() + " cannot be read: No such file or directory.");
}

TEST(ClientConfigurationBuilderTest, AFileFieldTheFileSystemRefusesIsAnErrorOfTheEntry)
{
    // Not "not found" but refused by the file system outright; that once escaped as a raw
    // std::filesystem::filesystem_error.
    const std::string longName(300, 'n');
    std::string longPath;
    while (longPath.size() <= PATH_MAX)
        longPath += "dir/";
    const std::string body(400, 'K');
    const std::string text = "clusters:\n- name: c\n  cluster: {server: 'https://k:6443', certificate-authority: " +
                             longPath + "}\n- name: plain\n  cluster: {server: 'https://k:6443'}\n"
                             "users:\n- name: long\n  user: {client-certificate: /tmp/" + longName +
                             ", client-key: /tmp/k}\n- name: pasted\n  user:\n    client-certificate: "
                             "\"-----BEGIN CERTIFICATE-----\\n" + body + "\\n-----END CERTIFICATE-----\\n\"\n"
                             "    client-key: /tmp/k\n"
                             "contexts:\n- {name: long-ca, context: {cluster: c}}\n"
                             "- {name: long, context: {cluster: plain, user: long}}\n"
                             "- {name: pasted, context: {cluster: plain, user: pasted}}\n";
    const auto config = parseKubeConfig(text);
    const std::pair<const char*, std::string> cases[] = {
        {"long-ca", "The cluster \"c\" (line 2, column 3): certificate-authority (which holds no file name; inline "
                    "data goes in certificate-authority-data) cannot be read: File name too long."},
        {"long", "The user \"long\" (line 7, column 3): client-certificate /tmp/" + longName +
                     " cannot be read: File name too long."},
        {"pasted", "The user \"pasted\" (line 9, column 3): client-certificate (which holds no file name; inline "
                   "data goes in client-certificate-data) cannot be read: File name too long."},
    };
    for (const auto& [context, expected] : cases)
        EXPECT_EQ(describeFailure(config, context), expected) << context;
}

TEST(ClientConfigurationBuilderTest, AnExecPluginGetsTheClusterAndTheKubeconfigFolder)
{
    auto text = testing::fixtureText("kubeconfig/website-kubeconfig-exec-plugin-v1.yaml");
    text.replace(text.find("    certificate-authority: \"/etc/kubernetes/ca.pem\"\n"),
                 std::string("    certificate-authority: \"/etc/kubernetes/ca.pem\"\n").size(), "");
    const auto config = parseKubeConfig(text, "/home/me/.kube/config");
    const auto client = makeClientConfiguration(config, "my-cluster");
    const auto* exec = std::get_if<auth::Exec>(&client.authentication);
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(exec->provider->config().command, "example-client-go-exec-plugin");
    const auto info = boost::json::parse(exec->provider->execInfo());
    EXPECT_EQ(info.at("spec").at("cluster").at("server"), "https://172.17.4.100:6443");
    EXPECT_EQ(info.at("spec").at("cluster").at("config").at("arbitrary"), "config");
}

TEST(ClientConfigurationBuilderTest, ATokenFileIsReadThroughASource)
{
    const auto directory = std::filesystem::temp_directory_path() / ("dorvane-tokenfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "token") << "from-file\n";
    const auto config = parseKubeConfig("clusters:\n- name: c\n  cluster: {server: 'https://k:6443'}\n"
                                        "users:\n- name: u\n  user: {tokenFile: token, as: jane, as-groups: [g]}\n"
                                        "contexts:\n- name: x\n  context: {cluster: c, user: u}\n",
                                        directory / "config");
    const auto client = makeClientConfiguration(config, "x");
    const auto* file = std::get_if<auth::TokenFile>(&client.authentication);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->source->token(), "from-file");
    EXPECT_EQ(client.impersonation.user, "jane");
    EXPECT_EQ(client.impersonation.groups, std::vector<std::string>{"g"});
    std::filesystem::remove_all(directory);
}

TEST(ClientConfigurationBuilderTest, ContextsThatCannotBeUsedFailWithAClearMessage)
{
    const std::string certificate =
        fixtureField("java-kubeconfig-client-certificate-data.yaml", "client-certificate-data");
    const std::string otherKey = fixtureField("csharp-kubeconfig-multi-context.yml", "client-key-data");
    const std::string clusters = "clusters:\n- name: c\n  cluster: {server: 'https://k:6443'}\n"
                                 "- name: bare\n  cluster: {insecure-skip-tls-verify: true}\n"
                                 "- name: junk-ca\n  cluster: {server: 'https://k', certificate-authority-data: "
                                 "bm90IGEgY2VydA==}\n";
    const std::string text = clusters + R"(users:
- name: gcp
  user:
    token: still-here
    auth-provider: {name: gcp}
- name: two-ways
  user: {token: t, username: u, password: p}
- name: bad-base64
  user: {client-certificate-data: "@@@", client-key-data: "@@@"}
- name: half
  user: {client-certificate-data: )" + certificate + R"(}
- name: mismatch
  user: {client-certificate-data: )" + certificate + ", client-key-data: " + otherKey + R"(}
- name: exec-old
  user: {exec: {command: x, apiVersion: client.authentication.k8s.io/v1alpha1}}
- name: exec-v1
  user: {exec: {command: x, apiVersion: client.authentication.k8s.io/v1}}
contexts:
- {name: no-cluster, context: {cluster: gone, user: gcp}}
- {name: no-user, context: {cluster: c, user: gone}}
- {name: no-server, context: {cluster: bare}}
- {name: junk-ca, context: {cluster: junk-ca}}
- {name: gcp, context: {cluster: c, user: gcp}}
- {name: two-ways, context: {cluster: c, user: two-ways}}
- {name: bad-base64, context: {cluster: c, user: bad-base64}}
- {name: half, context: {cluster: c, user: half}}
- {name: mismatch, context: {cluster: c, user: mismatch}}
- {name: exec-old, context: {cluster: c, user: exec-old}}
- {name: exec-v1, context: {cluster: c, user: exec-v1}}
)";
    const auto config = parseKubeConfig(text);
    const std::pair<const char*, const char*> cases[] = {
        {"absent", "The kubeconfig has no context named \"absent\"."},
        {"no-cluster", "The context \"no-cluster\" (line 26, column 3) uses the cluster \"gone\", which the kubeconfig "
                       "does not define."},
        {"no-user",
         "The context \"no-user\" (line 27, column 3) uses the user \"gone\", which the kubeconfig does not define."},
        {"no-server", "The cluster \"bare\" (line 4, column 3) has no server address."},
        {"junk-ca", "The cluster \"junk-ca\" (line 6, column 3): certificate-authority holds no PEM certificate."},
        {"gcp", "The user \"gcp\" (line 9, column 3) signs in through the auth provider \"gcp\", which Dorvane does "
                "not support. Use an exec credential plugin instead."},
        {"two-ways", "The user \"two-ways\" (line 13, column 3) sets more than one way to sign in (token and username "
                     "and password); keep one."},
        {"bad-base64", "The user \"bad-base64\" (line 15, column 3): client-certificate-data is not Base64."},
        {"half", "The user \"half\" (line 17, column 3): client-certificate is given without client-key."},
        {"mismatch", "The user \"mismatch\" (line 19, column 3): the client key does not belong to the client "
                     "certificate."},
        {"exec-old", "The user \"exec-old\" (line 21, column 3): exec.apiVersion "
                     "\"client.authentication.k8s.io/v1alpha1\" is not supported; use "
                     "client.authentication.k8s.io/v1 or v1beta1."},
        {"exec-v1", "The user \"exec-v1\" (line 23, column 3): exec.interactiveMode must be given for "
                    "client.authentication.k8s.io/v1."},
    };
    for (const auto& [context, expected] : cases)
        EXPECT_EQ(describeFailure(config, context), expected) << context;
}

TEST(ClientConfigurationBuilderTest, AContextWithoutAUserConnectsWithoutCredentials)
{
    const auto config = parseKubeConfig("clusters:\n- name: c\n  cluster: {server: 'https://k:6443'}\n"
                                        "contexts:\n- name: x\n  context: {cluster: c}\n");
    const auto client = makeClientConfiguration(config, "x");
    EXPECT_EQ(client.authentication, Authentication(auth::None{}));
    EXPECT_TRUE(client.impersonation.empty());
}

} // namespace
} // namespace dorvane::kube
