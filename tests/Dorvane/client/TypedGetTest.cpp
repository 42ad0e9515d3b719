#include "Dorvane/client/DynamicClient.h"

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/KubeTable.h"
#include "Platform/kube/models/NamespaceList.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <gtest/gtest.h>

using namespace dorvane::client;
using clienttest::failureOf;
using clienttest::run;
using clienttest::tokenConfig;

namespace {
class TypedGetTest : public ::testing::Test {
protected:
    kubetest::TestApiServer server;
    DynamicClient client{tokenConfig(server)};
};

const char* tableAccept = "application/json;as=Table;v=v1;g=meta.k8s.io";
} // namespace

TEST_F(TypedGetTest, DecodesNamespacesAndServerSideTables)
{
    const auto namespaces = run(client.getDecoded<dorvane::kube::NamespaceList>("/api/v1/namespaces"));
    EXPECT_FALSE(namespaces.items.empty());

    server.seed(boost::json::object{{"apiVersion", "v1"},
                                    {"kind", "Pod"},
                                    {"metadata", {{"name", "web"}, {"namespace", "default"}}},
                                    {"spec", {{"containers", boost::json::array{{{"name", "c"}, {"image", "i"}}}}}}});
    const auto table = run(client.getDecoded<KubeTable>("/api/v1/namespaces/default/pods",
                                                        {{"includeObject", "Metadata"}}, tableAccept));
    ASSERT_TRUE(table.rows && table.columnDefinitions);
    ASSERT_EQ(table.rows->size(), 1u);
    EXPECT_EQ((*table.rows)[0].object->metadata->name, "web");
    EXPECT_EQ((*table.columnDefinitions)[0].name, "Name");
    EXPECT_EQ(server.requests().back().headers.at("accept"), tableAccept);
}

TEST_F(TypedGetTest, RefusedStatusesCarryTheirCodeAndTheServersMessage)
{
    EXPECT_EQ(failureOf(client.getDecoded<JSONValue>("/api/v1/namespaces/nowhere")),
              "HTTP 404: namespaces \"nowhere\" not found");
    server.setFault("/api/v1/namespaces", kubetest::Fault::withStatus(409, "busy"));
    EXPECT_EQ(failureOf(client.getDecoded<dorvane::kube::NamespaceList>("/api/v1/namespaces")), "HTTP 409: busy");
}

TEST_F(TypedGetTest, BadBodiesGiveDecodingErrorsNotCrashes)
{
    struct Case {
        const char* body;
        const char* error;
    };
    for (auto [body, error] : std::initializer_list<Case>{
             {"", "other: The given data was not valid JSON: incomplete JSON"},
             {"<html>oops</html>", "other: The given data was not valid JSON: syntax error"},
             {R"({"kind":"NamespaceList","items":[{"metadata":{"name":)",
              "other: The given data was not valid JSON: incomplete JSON"},
         }) {
        server.setFault("/api/v1/namespaces", kubetest::Fault::withStatus(200, body));
        EXPECT_EQ(failureOf(client.getDecoded<dorvane::kube::NamespaceList>("/api/v1/namespaces")), error) << body;
    }
    server.setFault("/api/v1/namespaces", kubetest::Fault::withStatus(200, R"({"kind":"NamespaceList","items":"x"})"));
    EXPECT_NE(failureOf(client.getDecoded<dorvane::kube::NamespaceList>("/api/v1/namespaces")).find("items"),
              std::string::npos);
    server.setFault("/api/v1/pods", kubetest::Fault::withStatus(200, R"({"rows":[{"cells":{}}]})"));
    EXPECT_EQ(failureOf(client.getDecoded<KubeTable>("/api/v1/pods", {}, tableAccept)),
              "other: Expected an array but found an object (at rows[0].cells)");
}

TEST_F(TypedGetTest, PostDecodedTurnsAnUndecodableSuccessIntoMayHaveCommitted)
{
    const auto body = JSONValue::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"cm"}})");
    const auto created = run(client.postDecoded<JSONValue>("/api/v1/namespaces/default/configmaps", body));
    EXPECT_EQ(*created.path({"metadata", "name"}), JSONValue("cm"));
    EXPECT_EQ(server.requests().back().headers.at("content-type"), "application/json");

    server.setFault("/api/v1/namespaces/default/configmaps", kubetest::Fault::withStatus(201, "not json"));
    EXPECT_EQ(failureOf(client.postDecoded<JSONValue>("/api/v1/namespaces/default/configmaps", body)),
              "The successful response could not be decoded. The operation may have committed. Check the live "
              "object before retrying.");
    server.setFault("/api/v1/namespaces/default/configmaps", kubetest::Fault::withStatus(409, "exists"));
    EXPECT_EQ(failureOf(client.postDecoded<JSONValue>("/api/v1/namespaces/default/configmaps", body)),
              "HTTP 409: exists");
}
