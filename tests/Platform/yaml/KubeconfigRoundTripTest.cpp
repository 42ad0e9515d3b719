#include "Platform/yaml/JsonBridge.h"
#include "Platform/yaml/Reader.h"
#include "Platform/yaml/Writer.h"
#include "tests/checks/FixturesDirectory.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

using dorvane::yaml::Node;
using dorvane::yaml::readDocument;
using dorvane::yaml::ScalarStyle;
using dorvane::yaml::toJson;
using dorvane::yaml::writeDocument;

namespace {

using dorvane::testing::kubeconfigFixtures;

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kubeconfigFixtures()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class KubeconfigRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(KubeconfigRoundTrip, WritesWhatItReadAndReadsWhatItWrote)
{
    const std::string original = contents(kubeconfigFixtures() / GetParam());
    ASSERT_FALSE(original.empty());
    const Node tree = *readDocument(original);
    ASSERT_TRUE(tree.isMapping());
    const std::string written = writeDocument(tree);

    const Node reread = *readDocument(written);
    EXPECT_EQ(reread, tree) << written;
    EXPECT_EQ(writeDocument(reread), written);
    EXPECT_EQ(toJson(reread), toJson(tree));

    // Long base64 data stays on one line, and no document markers are added.
    for (std::size_t start = 0, end; start < written.size(); start = end + 1) {
        end = written.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "text must end with a line feed";
        const std::string line = written.substr(start, end - start);
        EXPECT_NE(line, "---");
        if (line.find("-data: ") != std::string::npos) {
            const std::string value = line.substr(line.find("-data: ") + 7);
            EXPECT_EQ(value.find(' '), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KubeconfigRoundTrip, testing::ValuesIn(fixtureNames()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

TEST(KubeconfigRoundTrip, ExecPluginKeepsBlocksQuotesAndOrder)
{
    const Node tree = *readDocument(contents(kubeconfigFixtures() / "website-kubeconfig-exec-plugin-v1.yaml"));
    const Node& exec = *tree.find("users")->items().at(0).find("user")->find("exec");
    EXPECT_EQ(exec.find("command")->scalarStyle(), ScalarStyle::doubleQuoted);
    EXPECT_EQ(exec.find("installHint")->scalarStyle(), ScalarStyle::literal);
    EXPECT_EQ(exec.find("interactiveMode")->text(), "Never");
    const std::string written = writeDocument(tree);
    EXPECT_NE(written.find("      command: \"example-client-go-exec-plugin\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("      installHint: |\n        example-client-go-exec-plugin is required to authenticate\n"),
              std::string::npos) << written;
    EXPECT_NE(written.find("        you: [\"can\", \"put\", \"anything\", \"here\"]\n"), std::string::npos) << written;
    EXPECT_EQ(written.find('#'), std::string::npos) << "comments are not kept";
    EXPECT_EQ(written.rfind("apiVersion: v1\nkind: Config\nusers:\n", 0), 0u) << written;

    const boost::json::value value = toJson(tree);
    EXPECT_EQ(value.at("users").at(0).at("user").at("exec").at("provideClusterInfo"), true);
    EXPECT_EQ(value.at("current-context"), "my-cluster");
}

TEST(KubeconfigRoundTrip, MultiContextFileKeepsBooleansAndListIndentation)
{
    const Node tree = *readDocument(contents(kubeconfigFixtures() / "csharp-kubeconfig-multi-context.yml"));
    const boost::json::value value = toJson(tree);
    EXPECT_EQ(value.at("contexts").as_array().size(), 4u);
    EXPECT_EQ(value.at("clusters").at(2).at("cluster").at("insecure-skip-tls-verify"), true);
    const std::string written = writeDocument(tree);
    EXPECT_EQ(written.rfind("current-context: federal-context\napiVersion: v1\nclusters:\n- cluster:\n    server: http://cow.org:8080\n  name: cow-cluster\n", 0), 0u)
        << written;
}
