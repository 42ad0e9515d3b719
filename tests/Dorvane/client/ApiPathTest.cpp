#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/FieldSelector.h"

#include <gtest/gtest.h>

#include <stdexcept>

using dorvane::client::ApiPath;
using dorvane::client::FieldSelector;

TEST(ApiPath, SegmentsNeverAddOrClimbSegments)
{
    EXPECT_EQ(ApiPath("/apis/metrics.k8s.io/v1beta1").segment("nodes").segment("node-1").text(),
              "/apis/metrics.k8s.io/v1beta1/nodes/node-1");
    EXPECT_EQ(ApiPath("/api").segment("a%2Fb").segment("?x").text(), "/api/a%2Fb/?x"); // the client encodes these
    for (const char* bad : {"", ".", "..", "a/b", "/", "../secrets"})
        EXPECT_THROW(ApiPath("/api").segment(bad), std::invalid_argument) << bad;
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
