#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/FieldSelector.h"

#include <gtest/gtest.h>

#include <stdexcept>

using dorvane::client::ApiPath;
using dorvane::client::DynamicClientError;
using dorvane::client::FieldSelector;

TEST(ApiPath, SegmentsNeverAddOrClimbSegments)
{
    EXPECT_EQ(ApiPath("/apis/metrics.k8s.io/v1beta1").segment("nodes").segment("node-1").text(),
              "/apis/metrics.k8s.io/v1beta1/nodes/node-1");
    EXPECT_EQ(ApiPath("/api").segment("a%2Fb").segment("?x").text(), "/api/a%2Fb/?x"); // the client encodes these
    for (const char* bad : {"", ".", "..", "a/b", "/", "../secrets"})
        EXPECT_THROW(ApiPath("/api").segment(bad), std::invalid_argument) << bad;
}

TEST(ApiPath, ACheckedPathFailsAsTheClientsBadURLNamingThePathAsJoined)
{
    EXPECT_EQ(ApiPath::checked("/api/v1", {"namespaces", "shop", "pods"}), "/api/v1/namespaces/shop/pods");
    for (const std::string bad : {"", "..", "shop/../kube-system"}) {
        try {
            ApiPath::checked("/api/v1", {"namespaces", bad, "pods"});
            ADD_FAILURE() << bad;
        } catch (const DynamicClientError& error) {
            EXPECT_EQ(error.kind(), DynamicClientError::Kind::badURL);
            EXPECT_EQ(std::string(error.what()), "Could not build request URL for /api/v1/namespaces/" + bad + "/pods");
        }
    }
}

TEST(FieldSelector, ValuesStayOneValue)
{
    EXPECT_EQ(FieldSelector()
                  .equals("spec.nodeName", "node-1")
                  .notEquals("status.phase", "Succeeded")
                  .notEquals("status.phase", "Failed")
                  .text(),
              "spec.nodeName=node-1,status.phase!=Succeeded,status.phase!=Failed");
    EXPECT_EQ(FieldSelector().equals("spec.nodeName", "a,status.phase=Running").text(),
              "spec.nodeName=a\\,status.phase\\=Running");
    EXPECT_EQ(FieldSelector::escapeValue("a\\b"), "a\\\\b");
}
