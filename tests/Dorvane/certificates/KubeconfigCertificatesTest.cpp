// The kubeconfig's client certificate and cluster CA as records: inline data, "~/" paths and paths
// relative to the kubeconfig's folder.
#include "Dorvane/certificates/KubeconfigCertificates.h"
#include "Platform/kube/Base64.h"
#include "tests/Platform/x509/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace dorvane::certificates {
namespace {

using State = CertSourceCoverage::State;
using x509::testing::TestCertificate;

class KubeconfigCertificatesTest : public ::testing::Test {
protected:
    KubeconfigCertificatesTest()
    {
        folder = std::filesystem::temp_directory_path() / ("dorvane-kubecerts-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder / "home" / "certs");
        std::filesystem::create_directories(folder / "kube" / "pki");
        write(folder / "home" / "certs" / "client.crt", client.certPem() + ca.certPem());
        write(folder / "kube" / "pki" / "ca.crt", ca.certPem());
        write(folder / "kube" / "config", R"(apiVersion: v1
kind: Config
clusters:
- name: inline
  cluster: {server: "https://127.0.0.1:1", certificate-authority-data: )" + kube::encodeBase64(ca.certPem()) + R"(}
- name: relative
  cluster: {server: "https://127.0.0.1:1", certificate-authority: pki/ca.crt}
- name: system
  cluster: {server: "https://127.0.0.1:1"}
users:
- name: inline
  user: {client-certificate-data: )" + kube::encodeBase64(client.certPem()) + R"(, client-key-data: )" +
                                                   kube::encodeBase64(client.keyPem()) + R"(}
- name: home
  user: {client-certificate: "~/certs/client.crt", client-key: "~/certs/client.key"}
- name: token
  user: {token: abc}
- name: missing
  user: {client-certificate: nowhere.crt}
contexts:
- name: inline
  context: {cluster: inline, user: inline}
- name: files
  context: {cluster: relative, user: home}
- name: token
  context: {cluster: system, user: token}
- name: missing
  context: {cluster: system, user: missing}
)");
    }
    ~KubeconfigCertificatesTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static void write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    KubeconfigCertificates read(std::optional<std::string> context)
    {
        return readKubeconfigCertificates(folder / "kube" / "config", context,
                                          EnvironmentVariables({{"HOME", (folder / "home").string()}}), {});
    }

    TestCertificate ca = TestCertificate::make({.commonName = "Cluster CA", .isAuthority = true});
    TestCertificate client = TestCertificate::make({.commonName = "jane"}, &ca);
    std::filesystem::path folder;
};

TEST_F(KubeconfigCertificatesTest, InlineDataGivesTheClientCertificateThenTheCA)
{
    const auto read = this->read("inline");
    EXPECT_EQ(read.state, State::ok(2));
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].id, "kubeconfig|client|inline");
    EXPECT_EQ(read.records[0].kind, CertRecord::Kind::kubeconfigClient);
    EXPECT_EQ(read.records[0].name, "client certificate \u00b7 inline");
    EXPECT_EQ(read.records[0].subjectCN, "jane");
    EXPECT_EQ(read.records[0].issuerCN, "Cluster CA");
    EXPECT_FALSE(read.records[0].namespaceName);
    EXPECT_EQ(read.records[1].id, "kubeconfig|ca|inline");
    EXPECT_EQ(read.records[1].name, "cluster CA \u00b7 inline");
}

TEST_F(KubeconfigCertificatesTest, HomeAndRelativePathsAreReadWhereKubectlReadsThem)
{
    const auto read = this->read("files");
    EXPECT_EQ(read.state, State::ok(2));
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].chain.size(), 2u) << "the client file holds the leaf and its CA";
    EXPECT_EQ(read.records[0].subjectCN, "jane");
    EXPECT_EQ(read.records[1].subjectCN, "Cluster CA");
}

TEST_F(KubeconfigCertificatesTest, NoCertificatesNoContextOrNoFile)
{
    EXPECT_EQ(read("token").state, State::ok(0));
    EXPECT_EQ(read("missing").state, State::ok(0)) << "an unreadable certificate file is no error";
    EXPECT_EQ(read(std::nullopt).state, State::absent());
    EXPECT_EQ(read("gone").state, State::error("kubeconfig unreadable"));
    const auto unreadable = readKubeconfigCertificates(folder / "none", "inline", {}, {});
    EXPECT_EQ(unreadable.state, State::error("kubeconfig unreadable"));
}

} // namespace
} // namespace dorvane::certificates
