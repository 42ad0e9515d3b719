#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/StatusMessage.h"

#include <gtest/gtest.h>

namespace dorvane::client {
namespace {

TEST(StatusMessageTest, OnlyAStatusObjectWithAMessageGivesOne)
{
    const struct {
        const char* body;
        std::optional<std::string> message;
    } cases[] = {
        {R"({"kind":"Status","status":"Failure","message":"pods is forbidden: User \"dev\" cannot list","code":403})",
         "pods is forbidden: User \"dev\" cannot list"},
        {R"({"kind":"Status","message":""})", std::nullopt},
        {R"({"kind":"Pod","message":"not a status"})", std::nullopt},
        {R"({"kind":"Status","message":42})", std::nullopt},
        {R"({"kind":"Status","message":"cut off)", std::nullopt},
        {"<html>502 Bad Gateway</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusMessage(c.body), c.message) << c.body;
}

TEST(StatusMessageTest, ARefusalReadsAsTheServersSentenceAndKeepsItsBody)
{
    const std::string body = R"({"kind":"Status","message":"secrets is forbidden","reason":"Forbidden","code":403})";
    const auto refused = DynamicClientError::httpStatus(403, body);
    EXPECT_EQ(refused.description(), "HTTP 403: secrets is forbidden");
    EXPECT_EQ(refused.body(), body);
    EXPECT_EQ(DynamicClientError::conflict(body).description(), "HTTP 409 (conflict): secrets is forbidden");
    EXPECT_EQ(DynamicClientError::httpStatus(502, "bad gateway").description(), "HTTP 502: bad gateway");
}

} // namespace
} // namespace dorvane::client
