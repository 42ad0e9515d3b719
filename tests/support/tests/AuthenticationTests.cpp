#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class AuthenticationTest : public ServerFixture {};

TEST_F(AuthenticationTest, EveryCredentialKindIsAcceptedAndRecordedAsItsUser) {
    struct Case {
        Auth auth;
        std::string user;
    };
    const auto& c = server.credentials();
    for (const auto& [auth, user] : std::vector<Case>{{Auth::adminCertificate, c.adminUser},
                                                      {Auth::token, c.tokenUser},
                                                      {Auth::restrictedToken, c.restrictedUser},
                                                      {Auth::basic, c.basicUser}}) {
        server.clearRequests();
        auto reply = get("/api/v1/namespaces", "application/json", auth);
        EXPECT_EQ(reply.status, 200) << user << ": " << reply.body;
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests().front().user, user);
    }
}

TEST_F(AuthenticationTest, MissingOrWrongCredentialsGet401WithAStatusBody) {
    for (Auth auth : {Auth::none, Auth::wrongToken}) {
        auto reply = get("/api/v1/pods", "application/json", auth);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.header("content-type"), "application/json");
        auto status = parse(reply.body);
        EXPECT_EQ(status.at("kind"), "Status");
        EXPECT_EQ(status.at("status"), "Failure");
        EXPECT_EQ(status.at("reason"), "Unauthorized");
        EXPECT_EQ(status.at("message"), "Unauthorized");
        EXPECT_EQ(status.at("code"), 401);
    }
}

TEST_F(AuthenticationTest, WrongBasicPasswordIsRejected) {
    HttpsClient client(server, Auth::none);
    auto reply = client.request("GET", "/version", {}, {{"Authorization", "Basic a3ViZXRlc3QtYmFzaWM6d3Jvbmc="}});
    EXPECT_EQ(reply.status, 401);
}

TEST_F(AuthenticationTest, KubeconfigNamesEveryContextWithTheServerAndItsCa) {
    auto path = std::filesystem::temp_directory_path() / ("kubetest-config-" + std::to_string(server.port()));
    server.writeKubeconfig(path);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    for (const char* context : {"- name: admin\n", "- name: token\n", "- name: restricted\n", "- name: closed\n"})
        EXPECT_NE(text.find(context), std::string::npos) << context;
    EXPECT_NE(text.find("server: " + server.url() + "\n"), std::string::npos);
    EXPECT_NE(text.find("client-certificate-data: "), std::string::npos);
    EXPECT_NE(text.find("token: " + server.credentials().token), std::string::npos);
    EXPECT_NE(text.find("current-context: admin"), std::string::npos);
}

}  // namespace
}  // namespace kubetest::testing
