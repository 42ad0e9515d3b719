#include "Platform/kube/models/JsonFields.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::kube::json {
namespace {

std::string integerReading(const char* text)
{
    const auto value = boost::json::parse(text);
    try {
        return std::to_string(asInt64(value, CodingPath()));
    } catch (const DecodingError& error) {
        return error.description();
    }
}

TEST(JsonFieldsTest, IntegersAreWholeNumbersThatFit)
{
    const std::pair<const char*, const char*> cases[] = {
        {"9007199254740993", "9007199254740993"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"3.0", "3"},
        {"1e3", "1000"},
        {"9.21e18", "9210000000000000000"},
        {"-9.223372036854775808e18", "-9223372036854775808"},
        {"9.223372036854775808e18", "Number does not fit a 64-bit integer"},
        {"9223372036854775808", "Number does not fit a 64-bit integer"},
        {"1e300", "Number does not fit a 64-bit integer"},
        {"-1e300", "Number does not fit a 64-bit integer"},
        {"2.5", "Number does not fit a 64-bit integer"},
        {"true", "Expected an integer but found a boolean"},
        {"null", "Expected an integer but found null"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(integerReading(text), expected) << text;
}

// Both styles of reading must fail alike: same kind, same place, same words.
TEST(JsonFieldsTest, FieldsAndTheFreeReadersReportTheSameError)
{
    using Read = void (*)(const boost::json::object&, const CodingPath&);
    struct Case {
        const char* document;
        Read viaFields;
        Read viaFunctions;
    };
    const Case cases[] = {
        {R"({})", [](const auto& o, const auto& p) { Fields(o, p.text()).requiredString("name"); },
         [](const auto& o, const auto& p) { requiredString(o, "name", p); }},
        {R"({"name": null})", [](const auto& o, const auto& p) { Fields(o, p.text()).requiredString("name"); },
         [](const auto& o, const auto& p) { requiredString(o, "name", p); }},
        {R"({"name": 4})", [](const auto& o, const auto& p) { Fields(o, p.text()).optionalString("name"); },
         [](const auto& o, const auto& p) { optionalString(o, "name", p); }},
        {R"({"on": "yes"})", [](const auto& o, const auto& p) { Fields(o, p.text()).optionalBool("on"); },
         [](const auto& o, const auto& p) { optionalBool(o, "on", p); }},
        {R"({"n": 1.5})", [](const auto& o, const auto& p) { Fields(o, p.text()).optionalInt64("n"); },
         [](const auto& o, const auto& p) { optionalInt64(o, "n", p); }},
        {R"({"at": "noon"})", [](const auto& o, const auto& p) { Fields(o, p.text()).optionalDate("at"); },
         [](const auto& o, const auto& p) { optionalDate(o, "at", p); }},
        {R"({"tags": ["a", 2]})", [](const auto& o, const auto& p) { Fields(o, p.text()).stringArray("tags"); },
         [](const auto& o, const auto& p) { optionalStringArray(o, "tags", p); }},
    };
    const CodingPath root("spec");
    const auto failure = [&root](Read read, const boost::json::object& object) {
        try {
            read(object, root);
        } catch (const DecodingError& error) {
            return std::to_string(int(error.kind())) + " " + error.path() + " " + error.debugDescription();
        }
        return std::string("no error");
    };
    for (const auto& c : cases) {
        const auto object = boost::json::parse(c.document).as_object();
        const auto expected = failure(c.viaFunctions, object);
        EXPECT_NE(expected, "no error") << c.document;
        EXPECT_EQ(failure(c.viaFields, object), expected) << c.document;
    }
}

TEST(JsonFieldsTest, PathsStartWhereTheSubDocumentSits)
{
    const CodingPath root("items[2].metadata");
    const CodingPath owners(root, "ownerReferences");
    EXPECT_EQ(CodingPath(owners, 0).text(), "items[2].metadata.ownerReferences[0]");
    EXPECT_EQ(CodingPath(CodingPath(), "kind").text(), "kind");
    EXPECT_EQ(CodingPath().text(), "");

    const auto value = boost::json::parse(R"({"labels": {"app": true}})");
    try {
        Fields(value, "items[2].metadata").stringMap("labels");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        EXPECT_EQ(error.description(), "Expected a string but found a boolean (at items[2].metadata.labels.app)");
    }
}

TEST(JsonFieldsTest, NullIsAMissingValueNotAWrongType)
{
    const auto value = boost::json::parse("null");
    try {
        Fields(value, "items[0]");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::valueNotFound);
        EXPECT_EQ(error.description(), "Expected an object but found null (at items[0])");
    }
}

} // namespace
} // namespace dorvane::kube::json
