#include "Platform/kube/models/Status.h"

#include "Platform/kube/models/JsonFields.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <gtest/gtest.h>

namespace dorvane::kube {
namespace {

TEST(StatusTest, DecodesARecordedInvalidStatusWithItsCauses)
{
    const auto status = json::decodeDocument<Status>(testing::fixtureBody("status/status-422-invalid-service.json"));
    EXPECT_EQ(status.kind, "Status");
    EXPECT_EQ(status.status, "Failure");
    EXPECT_EQ(status.reason, "Invalid");
    EXPECT_EQ(status.code, 422);
    EXPECT_EQ(status.message->rfind("Service \"svc1\" is invalid: ", 0), 0u);
    ASSERT_TRUE(status.details.has_value());
    EXPECT_EQ(status.details->name, "svc1");
    EXPECT_EQ(status.details->kind, "Service");
    ASSERT_EQ(status.details->causes.size(), 2u);
    EXPECT_EQ(status.details->causes[1],
              (StatusCause{"FieldValueInvalid",
                           "Invalid value: \"10.0.0.146.1\": must be empty, 'None', or a valid IP address",
                           "spec.clusterIP"}));
}

TEST(StatusTest, DecodesTheOtherRecordedStatus)
{
    const auto status =
        json::decodeDocument<Status>(testing::fixtureBody("status/status-422-invalid-configmap.json"));
    EXPECT_EQ(status.code, 422);
    ASSERT_TRUE(status.details.has_value());
    EXPECT_FALSE(status.details->causes.empty());
}

TEST(StatusTest, AWrongTypedFieldIsNamed)
{
    try {
        json::decodeDocument<Status>(R"({"kind":"Status","details":{"causes":[{"field":["x"]}]}})");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.path(), "details.causes[0].field");
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
}

} // namespace
} // namespace dorvane::kube
