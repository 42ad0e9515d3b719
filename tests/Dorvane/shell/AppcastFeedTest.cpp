/*
 * Checks the update feed: how versions are ordered, how feed text becomes releases, and which feed
 * addresses may be used. Parsing yields a list of releases, and the newest is picked by the same
 * part-by-part ordering that compareVersions is tested for. The address tests take the environment
 * as a value, so they neither read nor change the real process environment.
 */
#include "Dorvane/shell/AppcastFeed.h"
#include "Dorvane/shell/UpdaterService.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::shell;

TEST(AppcastFeed, VersionsCompareByParts)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 and 007 equals 7. A missing part counts as
    // zero, and a number ranks above a word. The long run of nines does not fit in 64 bits, so
    // converting parts to a built-in integer would break that case.
    for (const auto& c : std::vector<Case>{{"1.2.0", "1.2", 0},
                                           {"1.10", "1.9", 1},
                                           {"0.1.0", "0.1.1", -1},
                                           {"2", "10", -1},
                                           {"1.0.1", "1.0.beta", 1},
                                           {"007", "7", 0},
                                           {"99999999999999999999999", "1", 1}}) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which a sort or a maximum relies on; for
        // equal versions the negated zero is still zero.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(AppcastFeed, ReadsItemsFromElementsOrEnclosuresAndPicksTheNewest)
{
    // The first item carries its version in an element, the second in enclosure attributes, and
    // the third has none and is dropped, leaving two. The newest is 0.10.0, which a plain text
    // comparison would place below 0.2.0.
    const std::string xml = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Dorvane</title>
<item><title>Version 0.2</title><sparkle:version>0.2.0</sparkle:version>
  <link>https://example.test/0.2</link></item>
<item><title><![CDATA[Version 0.10 <beta>]]></title>
  <enclosure url="https://example.test/d.tar" sparkle:version="0.10.0" sparkle:shortVersionString="0.10 &amp; more"/></item>
<item><title>No version</title></item>
</channel></rss>)";
    const auto feed = AppcastFeed::parse(xml);
    ASSERT_EQ(feed.releases().size(), 2u);
    EXPECT_EQ(feed.releases()[0].link, "https://example.test/0.2");
    const auto newest = feed.newest();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, "0.10.0");
    EXPECT_EQ(newest->shownVersion, "0.10 & more");
    EXPECT_EQ(newest->title, "Version 0.10 <beta>");
}

TEST(AppcastFeed, RefusesWhatIsNotAFeed)
{
    EXPECT_THROW(AppcastFeed::parse("<html>hello</html>"), std::runtime_error);
    // The spaces alone are one byte over the limit.
    EXPECT_THROW(AppcastFeed::parse(std::string(AppcastFeed::maximumBytes + 1, ' ') + "<rss>"), std::runtime_error);
    EXPECT_FALSE(AppcastFeed::parse("<rss><channel></channel></rss>").newest());
    // Text that ends inside an item does not throw; the unfinished item is simply not reported.
    EXPECT_TRUE(AppcastFeed::parse("<rss><item><sparkle:version>1").releases().empty()) << "cut short";
}

TEST(FeedAddress, TheOverrideIsAnsweredVerbatimAndOnlyHttpsIsUsable)
{
    using dorvane::EnvironmentVariables;
    EXPECT_EQ(FeedAddress::overrideValue(EnvironmentVariables()), std::nullopt);
    EXPECT_EQ(FeedAddress::overrideValue(EnvironmentVariables({{"DORVANE_APPCAST_URL", std::string()}})), "");
    // The spaces stay: the override is returned as set, and judging it is left to problem.
    EXPECT_EQ(FeedAddress::overrideValue(EnvironmentVariables({{"DORVANE_APPCAST_URL", std::string(" https://x/feed ")}})),
              " https://x/feed ");
    EXPECT_EQ(FeedAddress::resolve(EnvironmentVariables()), FeedAddress::builtIn);

    struct Case {
        std::string address;
        bool usable;
    };
    // An absent problem means the address is usable. The scheme is matched without regard to case,
    // and a port or query is accepted, but an address with no scheme is refused.
    for (const auto& c : std::vector<Case>{{"https://updates.example.test/appcast.xml", true},
                                           {"HTTPS://127.0.0.1:8443/feed?x=1", true},
                                           {"http://updates.example.test/appcast.xml", false},
                                           {"file:///etc/passwd", false},
                                           {"", false},
                                           {"updates.example.test", false}}) {
        const auto problem = FeedAddress::problem(c.address);
        EXPECT_EQ(!problem.has_value(), c.usable) << c.address;
    }
    EXPECT_NE(FeedAddress::problem("http://x/feed")->find("only read over https"), std::string::npos);
    // The built-in address has to pass the same check as an override.
    EXPECT_FALSE(FeedAddress::problem(std::string(FeedAddress::builtIn)));
}

} // namespace
