#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class AccessTest : public ServerFixture {};

TEST_F(AccessTest, DeniedRequestsGetTheServers403Text) {
    seedPod("default", "web-0");
    struct Case {
        std::string method, path, message;
    };
    for (const auto& [method, path, message] : std::vector<Case>{
             {"GET", "/api/v1/namespaces/default/secrets",
              "secrets is forbidden: User \"kubetest-viewer\" cannot list resource \"secrets\" in API group \"\" in the namespace \"default\""},
             {"DELETE", "/api/v1/namespaces/default/pods/web-0",
              "pods \"web-0\" is forbidden: User \"kubetest-viewer\" cannot delete resource \"pods\" in API group \"\" in the namespace \"default\""},
             {"GET", "/apis/rbac.authorization.k8s.io/v1/clusterroles",
              "clusterroles.rbac.authorization.k8s.io is forbidden: User \"kubetest-viewer\" cannot list resource \"clusterroles\" in API group \"rbac.authorization.k8s.io\" at the cluster scope"},
             {"PATCH", "/apis/apps/v1/namespaces/default/deployments/web/scale",
              "deployments.apps/scale \"web\" is forbidden: User \"kubetest-viewer\" cannot patch resource \"deployments/scale\" in API group \"apps\" in the namespace \"default\""},
         }) {
        auto reply = call(method, path, method == "PATCH" ? "{}" : "", {{"Content-Type", "application/merge-patch+json"}},
                          Auth::restrictedToken);
        EXPECT_EQ(reply.status, 403) << path;
        auto status = parse(reply.body);
        EXPECT_EQ(status.at("reason"), "Forbidden");
        EXPECT_EQ(status.at("message").as_string(), message);
    }
    EXPECT_EQ(get("/api/v1/namespaces/default/pods/web-0", "application/json", Auth::restrictedToken).status, 200);
}

TEST_F(AccessTest, RulesLimitByNameAndNamespace) {
    server.setRules("kubetest-token", {AccessRule{{"get"}, {""}, {"configmaps"}, {"allowed"}, {"default"}}});
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"allowed","namespace":"default"}})").as_object());
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"other","namespace":"default"}})").as_object());
    EXPECT_EQ(get("/api/v1/namespaces/default/configmaps/allowed").status, 200);
    EXPECT_EQ(get("/api/v1/namespaces/default/configmaps/other").status, 403);
    EXPECT_EQ(get("/api/v1/namespaces/kube-system/configmaps/allowed").status, 403);
    EXPECT_EQ(get("/api/v1/namespaces/default/configmaps").status, 403);
}

TEST_F(AccessTest, AnImpersonatedUidAndExtrasNeedTheirOwnRights) {
    server.setRules("kubetest-token", {AccessRule{{"impersonate"}, {""}, {"users"}, {"jane"}, {}},
                                       AccessRule{{"impersonate"}, {"authentication.k8s.io"}, {"uids"}, {"1234"}, {}},
                                       AccessRule{{"impersonate"}, {"authentication.k8s.io"}, {"userextras/*"},
                                                  {"view", "some-project"}, {}}});
    const std::string review = R"({"apiVersion":"authentication.k8s.io/v1","kind":"SelfSubjectReview"})";
    const std::string path = "/apis/authentication.k8s.io/v1/selfsubjectreviews";
    struct Case {
        std::map<std::string, std::string> headers;
        int status;
        std::string answer;   // the review's userInfo, or the refusal's message
    } cases[] = {
        {{{"Impersonate-User", "jane"}, {"Impersonate-Uid", "1234"}, {"Impersonate-Extra-Scopes", "view"},
          {"Impersonate-Extra-acme.com%2Fproject", "some-project"}},
         201,
         R"({"username":"jane","uid":"1234","groups":["system:authenticated"],)"
         R"("extra":{"acme.com/project":["some-project"],"scopes":["view"]}})"},
        {{{"Impersonate-User", "jane"}, {"Impersonate-Uid", "9999"}},
         403,
         "uids.authentication.k8s.io \"9999\" is forbidden: User \"kubetest-token\" cannot impersonate resource \"uids\" "
         "in API group \"authentication.k8s.io\" at the cluster scope"},
        {{{"Impersonate-User", "jane"}, {"Impersonate-Extra-Scopes", "edit"}},
         403,
         "userextras.authentication.k8s.io/scopes \"edit\" is forbidden: User \"kubetest-token\" cannot impersonate resource "
         "\"userextras/scopes\" in API group \"authentication.k8s.io\" at the cluster scope"},
        {{{"Impersonate-Uid", "1234"}}, 400, "requested uid 1234 without impersonating a user"},
    };
    for (const auto& c : cases) {
        auto headers = c.headers;
        headers["Content-Type"] = "application/json";
        auto reply = call("POST", path, review, headers);
        ASSERT_EQ(reply.status, c.status) << reply.body;
        auto body = parse(reply.body);
        if (c.status == 201) EXPECT_EQ(boost::json::serialize(body.at("status").at("userInfo")), c.answer);
        else EXPECT_EQ(body.at("message").as_string(), c.answer);
    }
}

TEST_F(AccessTest, ReviewsAnswerFromTheSameRules) {
    auto rules = call("POST", "/apis/authorization.k8s.io/v1/selfsubjectrulesreviews",
                      R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectRulesReview","spec":{"namespace":"default"}})",
                      {}, Auth::restrictedToken);
    ASSERT_EQ(rules.status, 201) << rules.body;
    auto review = parse(rules.body);
    EXPECT_EQ(review.at("kind"), "SelfSubjectRulesReview");
    EXPECT_EQ(review.at("status").at("incomplete"), false);
    bool configmapWrites = false;
    for (const auto& rule : review.at("status").at("resourceRules").as_array())
        if (rule.at("resources").at(0) == "configmaps" && rule.at("verbs").at(0) == "create") configmapWrites = true;
    EXPECT_TRUE(configmapWrites);

    auto ask = [&](const std::string& verb, const std::string& resource, Auth auth) {
        auto reply = call("POST", "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews",
                          R"({"spec":{"resourceAttributes":{"namespace":"default","verb":")" + verb + R"(","resource":")" +
                              resource + R"("}}})",
                          {}, auth);
        return parse(reply.body).at("status").at("allowed").as_bool();
    };
    EXPECT_TRUE(ask("list", "pods", Auth::restrictedToken));
    EXPECT_FALSE(ask("delete", "pods", Auth::restrictedToken));
    EXPECT_FALSE(ask("get", "secrets", Auth::restrictedToken));
    EXPECT_TRUE(ask("delete", "pods", Auth::adminCertificate));
}

TEST_F(AccessTest, ProtobufReviewsAreRead) {
    // A SelfSubjectAccessReview in the server's protobuf envelope: spec.resourceAttributes {namespace
    // "default", verb "delete", resource "pods"}.
    std::string attributes = std::string("\x0a\x07") + "default" + "\x12\x06" + "delete" + "\x2a\x04" + "pods";
    std::string spec = "\x0a" + std::string(1, static_cast<char>(attributes.size())) + attributes;
    std::string review = "\x12" + std::string(1, static_cast<char>(spec.size())) + spec;
    std::string envelope = std::string("k8s\0", 4) + "\x12" + std::string(1, static_cast<char>(review.size())) + review;
    auto reply = call("POST", "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews", envelope,
                      {{"Content-Type", "application/vnd.kubernetes.protobuf"}}, Auth::restrictedToken);
    ASSERT_EQ(reply.status, 201) << reply.body;
    auto document = parse(reply.body);
    EXPECT_EQ(document.at("spec").at("resourceAttributes").at("verb"), "delete");
    EXPECT_EQ(document.at("status").at("allowed"), false);
}

TEST_F(AccessTest, AnImpersonatedUserHasOnlyWhatRulesGiveIt) {
    seedPod("default", "web-0");
    server.setRules("auditor", {AccessRule{{"get", "list"}, {""}, {"pods"}, {}, {"default"}}});
    struct Case {
        std::map<std::string, std::string> headers;
        std::string method, path;
        int status;
        std::string message;
    } cases[] = {
        {{{"Impersonate-User", "jane"}}, "GET", "/api/v1/namespaces/default/pods", 403,
         "pods is forbidden: User \"jane\" cannot list resource \"pods\" in API group \"\" in the namespace \"default\""},
        {{{"Impersonate-User", "jane"}, {"Impersonate-Group", "developers"}}, "DELETE", "/api/v1/namespaces/default/pods/web-0", 403,
         "pods \"web-0\" is forbidden: User \"jane\" cannot delete resource \"pods\" in API group \"\" in the namespace \"default\""},
        {{{"Impersonate-User", "jane"}}, "GET", "/api/v1/nodes", 403,
         "nodes is forbidden: User \"jane\" cannot list resource \"nodes\" in API group \"\" at the cluster scope"},
        {{{"Impersonate-User", "auditor"}}, "GET", "/api/v1/namespaces/default/pods", 200, ""},
        {{{"Impersonate-User", "auditor"}}, "GET", "/api/v1/namespaces/kube-system/pods", 403,
         "pods is forbidden: User \"auditor\" cannot list resource \"pods\" in API group \"\" in the namespace \"kube-system\""},
        {{{"Impersonate-User", "jane"}, {"Impersonate-Group", "system:masters"}}, "DELETE", "/api/v1/namespaces/default/pods/web-0", 200, ""},
    };
    for (const auto& c : cases) {
        auto reply = call(c.method, c.path, {}, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.path << reply.body;
        if (c.status == 403) {
            EXPECT_EQ(parse(reply.body).at("message").as_string(), c.message);
        }
    }
}

TEST_F(AccessTest, ARulesReviewForAnImpersonatedUserListsItsRules) {
    server.setRules("auditor", {AccessRule{{"get", "list"}, {""}, {"pods"}, {}, {"default"}}});
    auto review = [&](const std::string& user) {
        auto reply = call("POST", "/apis/authorization.k8s.io/v1/selfsubjectrulesreviews",
                          R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectRulesReview","spec":{"namespace":"default"}})",
                          {{"Impersonate-User", user}});
        std::vector<std::string> resources;
        auto document = parse(reply.body);
        for (const auto& rule : document.at("status").at("resourceRules").as_array())
            for (const auto& resource : rule.at("resources").as_array()) resources.emplace_back(resource.as_string());
        return resources;
    };
    const std::vector<std::string> selfReviews{"selfsubjectreviews", "selfsubjectaccessreviews", "selfsubjectrulesreviews"};
    EXPECT_EQ(review("jane"), selfReviews);
    auto auditor = selfReviews;
    auditor.push_back("pods");
    EXPECT_EQ(review("auditor"), auditor);
}

}  // namespace
}  // namespace kubetest::testing
