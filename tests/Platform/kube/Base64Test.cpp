#include "Platform/kube/Base64.h"

#include <gtest/gtest.h>

namespace dorvane::kube {
namespace {

TEST(Base64Test, EncodesWithFillAndDecodesBack)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"admin:", "YWRtaW46"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(encodeBase64(plain), encoded);
        EXPECT_EQ(decodeBase64(encoded), plain) << encoded;
    }
}

TEST(Base64Test, DecodingSkipsLineBreaksAndAcceptsMissingFill)
{
    EXPECT_EQ(decodeBase64("Zm9v\nYmFy\r\n"), "foobar");
    EXPECT_EQ(decodeBase64("Zg"), "f");
}

TEST(Base64Test, DecodingRefusesWhatNoEncoderWrites)
{
    for (const char* text : {"Zm9v!", "Z", "Zg=a", "Zg===", "Zh==", "Zm9=v"})
        EXPECT_FALSE(decodeBase64(text).has_value()) << text;
}

TEST(Base64Test, StrictDecodingTakesOnlyWhatTheServerWrites)
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(255 - i);
    for (std::size_t length = 0; length <= everyByte.size(); ++length) {
        const std::string plain = everyByte.substr(0, length);
        EXPECT_EQ(decodeStrictBase64(encodeBase64(plain)), plain) << length;
    }
    EXPECT_EQ(decodeStrictBase64("Zm8="), "fo");
    EXPECT_EQ(decodeStrictBase64("Zg=="), "f");
    for (const char* text : {"Zg", "Zm9v Zm9v", "Zm9v\nZm9v", "Zg=a", "Zh==", "Zm9=", "Zm8=Zm9v", "====", "Zm9!",
                             "=m9v", "Z===", "Zm9vYmF-"})
        EXPECT_FALSE(decodeStrictBase64(text).has_value()) << text;
}

} // namespace
} // namespace dorvane::kube
