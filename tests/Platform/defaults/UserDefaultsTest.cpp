#include "Platform/defaults/UserDefaults.h"

#include "Platform/log/Log.h"

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace json = boost::json;
using dorvane::UserDefaults;

namespace {

// A private folder per test, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::path(testing::TempDir()) / "defaults-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Collects the records of the "defaults" category while it lives.
class LogCapture {
public:
    LogCapture()
    {
        dorvane::log::setSink([this](const dorvane::log::Record& record) {
            if (record.category == "defaults")
                records.emplace_back(std::string(dorvane::log::levelName(record.level)) + ": " + std::string(record.message));
        });
    }
    ~LogCapture() { dorvane::log::setSink({}); }
    std::vector<std::string> records;
};

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UserDefaultsTest : public testing::Test {
protected:
    fs::path file() const { return folder.path() / "Dorvane" / "defaults.json"; }
    TemporaryFolder folder;
};

} // namespace

TEST_F(UserDefaultsTest, TypedReadsFallBackWhenAbsentOrOfAnotherType)
{
    UserDefaults defaults(file());
    defaults.set("flag", true);
    defaults.set("count", std::int64_t{9223372036854775807});
    defaults.set("negative", -5);
    defaults.set("huge", std::uint64_t{18446744073709551615u});
    defaults.set("whole", 3.0);
    defaults.set("half", 3.5);
    defaults.set("name", "guarded");
    defaults.set("state", json::parse(R"({"sort":"name","wide":true})"));

    EXPECT_TRUE(defaults.boolValue("flag"));
    EXPECT_TRUE(defaults.boolValue("absent", true));
    EXPECT_TRUE(defaults.boolValue("count", true)) << "a number is no boolean";
    EXPECT_EQ(defaults.integerValue("count"), 9223372036854775807);
    EXPECT_EQ(defaults.integerValue("negative"), -5);
    EXPECT_EQ(defaults.integerValue("huge", 7), 7);
    EXPECT_EQ(defaults.integerValue("whole"), 3);
    EXPECT_EQ(defaults.integerValue("half", 7), 7);
    EXPECT_EQ(defaults.integerValue("name", 300), 300);
    EXPECT_EQ(defaults.integerValue("flag", 300), 300);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("half"), 3.5);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("negative"), -5.0);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("name", 1.25), 1.25);
    EXPECT_EQ(defaults.textValue("name"), "guarded");
    EXPECT_EQ(defaults.textValue("count", "guarded"), "guarded");
    EXPECT_EQ(defaults.textValue("absent"), "");
    EXPECT_EQ(defaults.jsonValue("state").at("sort"), "name");
    EXPECT_EQ(defaults.jsonValue("absent", json::array{1}), json::array{1});
    EXPECT_EQ(defaults.value("absent"), nullptr);
    EXPECT_TRUE(defaults.contains("state"));

    // Exactness survives the file.
    defaults.flush();
    UserDefaults reread(file());
    EXPECT_EQ(reread.integerValue("count"), 9223372036854775807);
    EXPECT_EQ(*reread.value("huge"), json::value(std::uint64_t{18446744073709551615u}));
}

TEST_F(UserDefaultsTest, KeysAreUsedExactlyAsGiven)
{
    const std::vector<std::string> keys = {
        "dorvane.safetyLevel.arn:aws:eks:eu-west-1:123456789012:cluster/prod one",
        "dorvane.safetyLevel.arn:aws:eks:eu-west-1:123456789012:cluster/prod",
        "dorvane.viewstate.kind-dev.apps/v1/deployments",
        "dorvane.selectedNamespace. spaced ",
        "dorvane.favorites.caf\u00e9/\"quoted\"\\",
    };
    {
        UserDefaults defaults(file());
        for (std::size_t i = 0; i < keys.size(); ++i)
            defaults.set(keys[i], static_cast<std::int64_t>(i));
    }
    UserDefaults reread(file());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reread.integerValue(keys[i], -1), static_cast<std::int64_t>(i)) << keys[i];
    EXPECT_FALSE(reread.contains("dorvane.selectedNamespace.spaced"));
}

TEST_F(UserDefaultsTest, WritesAtomicallyWithOwnerOnlyPermissions)
{
    UserDefaults defaults(file());
    EXPECT_FALSE(fs::exists(file())) << "nothing is written before a change";
    defaults.set("dorvane.certWarningDays", 28);
    defaults.set("dorvane.defaultSafetyLevel", "relaxed");
    defaults.flush();

    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_THAT(folderEntries(file().parent_path()), testing::ElementsAre("defaults.json")) << "no temporary file left";
    EXPECT_EQ(json::parse(contents(file())),
              json::parse(R"({"dorvane.certWarningDays":28,"dorvane.defaultSafetyLevel":"relaxed"})"));

    defaults.remove("dorvane.certWarningDays");
    defaults.flush();
    EXPECT_EQ(json::parse(contents(file())), json::parse(R"({"dorvane.defaultSafetyLevel":"relaxed"})"));
    EXPECT_FALSE(UserDefaults(file()).contains("dorvane.certWarningDays"));
}

TEST_F(UserDefaultsTest, ASymlinkedFileHasItsTargetReplacedAndStaysALink)
{
    const fs::path target = folder.path() / "dotfiles" / "dorvane.json";
    fs::create_directories(target.parent_path());
    writeText(target, R"({"dorvane.certCriticalDays":7})");
    fs::create_directories(file().parent_path());
    fs::create_symlink(target, file());

    UserDefaults defaults(file());
    EXPECT_EQ(defaults.integerValue("dorvane.certCriticalDays"), 7);
    defaults.set("dorvane.certCriticalDays", 3);
    defaults.flush();
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(json::parse(contents(target)), json::parse(R"({"dorvane.certCriticalDays":3})"));
}

TEST_F(UserDefaultsTest, NotifiesOnlyRealChangesOfTheObservedKey)
{
    UserDefaults defaults(file());
    int changes = 0;
    std::string seenInMemory;
    const boost::signals2::scoped_connection connection = defaults.observe("dorvane.selectedContext", [&] {
        ++changes;
        seenInMemory = defaults.textValue("dorvane.selectedContext");
    });

    defaults.set("dorvane.selectedContext", "kind-dev");
    EXPECT_EQ(changes, 1) << "observers run at once, not after the write";
    EXPECT_EQ(seenInMemory, "kind-dev");
    defaults.set("dorvane.selectedContext", "kind-dev");
    EXPECT_EQ(changes, 1);
    defaults.set("dorvane.selectedContext.other", "x");
    defaults.set("dorvane.selectedContex", "x");
    EXPECT_EQ(changes, 1);
    defaults.set("dorvane.selectedContext", json::value(nullptr));
    EXPECT_EQ(changes, 2) << "null is a value of its own";
    defaults.remove("dorvane.selectedContext");
    EXPECT_EQ(changes, 3);
    defaults.remove("dorvane.selectedContext");
    EXPECT_EQ(changes, 3);
    defaults.set("dorvane.selectedContext", json::parse(R"({"a":[1,2]})"));
    defaults.set("dorvane.selectedContext", json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(changes, 4);
}

TEST_F(UserDefaultsTest, AnObserverMayChangeOtherKeys)
{
    UserDefaults defaults(file());
    std::vector<std::string> order;
    const boost::signals2::scoped_connection first = defaults.observe("a", [&] {
        order.push_back("a");
        defaults.set("b", defaults.integerValue("a") * 2);
    });
    const boost::signals2::scoped_connection second = defaults.observe("b", [&] { order.push_back("b"); });
    defaults.set("a", 21);
    EXPECT_THAT(order, testing::ElementsAre("a", "b"));
    defaults.flush();
    EXPECT_EQ(UserDefaults(file()).integerValue("b"), 42);
}

struct DamagedCase {
    const char* name;
    std::string text;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class UserDefaultsDamaged : public UserDefaultsTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(UserDefaultsDamaged, MovesTheFileAsideReportsOnceAndStartsEmpty)
{
    fs::create_directories(file().parent_path());
    writeText(file(), GetParam().text);
    LogCapture log;

    UserDefaults defaults(file());
    EXPECT_FALSE(defaults.contains("dorvane.selectedContext"));
    EXPECT_TRUE(defaults.persists());
    ASSERT_TRUE(defaults.damagedFileBackup().has_value());
    const fs::path backup = *defaults.damagedFileBackup();
    EXPECT_TRUE(std::regex_match(backup.filename().string(), std::regex(R"(defaults\.json\.damaged-\d{8}-\d{6})")))
        << backup;
    EXPECT_EQ(contents(backup), GetParam().text);
    EXPECT_FALSE(fs::exists(file()));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_THAT(log.records[0], testing::StartsWith("error: The user defaults at " + file().string() + " could not be read"));
    EXPECT_THAT(log.records[0], testing::HasSubstr(backup.string()));

    defaults.set("dorvane.selectedContext", "kind-dev");
    defaults.flush();
    EXPECT_EQ(contents(backup), GetParam().text) << "the damaged file is never overwritten";
    EXPECT_EQ(UserDefaults(file()).textValue("dorvane.selectedContext"), "kind-dev");
    EXPECT_EQ(log.records.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDefaultsDamaged,
                         testing::Values(DamagedCase{"truncated", "{\"dorvane.selectedContext\": \"kind"},
                                         DamagedCase{"array", "[1, 2]"}, DamagedCase{"text", "\"just text\""},
                                         DamagedCase{"empty", ""}, DamagedCase{"binary", std::string("\0\x01\x02", 3)}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UserDefaultsTest, ASecondDamagedFileGetsItsOwnBackup)
{
    fs::create_directories(file().parent_path());
    writeText(file(), "first");
    LogCapture log;
    const fs::path firstBackup = *UserDefaults(file()).damagedFileBackup();
    writeText(file(), "second");
    const fs::path secondBackup = *UserDefaults(file()).damagedFileBackup();
    EXPECT_NE(firstBackup, secondBackup);
    EXPECT_EQ(contents(firstBackup), "first");
    EXPECT_EQ(contents(secondBackup), "second");
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndTheNextGoodWriteStoresEverything)
{
    // A regular file where the folder should be makes every write fail, whoever runs the test.
    const fs::path blocker = folder.path() / "Dorvane";
    writeText(blocker, "not a folder");
    LogCapture log;
    UserDefaults defaults(file());
    int changes = 0;
    const boost::signals2::scoped_connection connection = defaults.observe("one", [&] { ++changes; });

    defaults.set("one", 1);
    defaults.flush();
    ASSERT_TRUE(defaults.writeError().has_value());
    EXPECT_THAT(*defaults.writeError(), testing::HasSubstr("Not a directory"));
    EXPECT_EQ(defaults.integerValue("one"), 1) << "the value stays in memory";
    EXPECT_EQ(changes, 1);
    defaults.set("two", 2);
    defaults.flush();
    ASSERT_EQ(log.records.size(), 1u) << "the same failure is logged once";
    EXPECT_THAT(log.records[0], testing::StartsWith("error: The user defaults could not be saved: creating the folder "));

    fs::remove(blocker);
    defaults.set("three", 3);
    defaults.flush();
    EXPECT_FALSE(defaults.writeError().has_value());
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_THAT(log.records[1], testing::StartsWith("info: "));
    UserDefaults reread(file());
    EXPECT_EQ(reread.integerValue("one"), 1);
    EXPECT_EQ(reread.integerValue("two"), 2);
    EXPECT_EQ(reread.integerValue("three"), 3);
}

TEST_F(UserDefaultsTest, ADamagedFileThatCannotBeMovedIsLeftAloneAndNeverOverwritten)
{
    // The backup name would pass the file-name limit, so the rename fails, whoever runs the test.
    const fs::path longName = folder.path() / (std::string(240, 'd') + ".json");
    writeText(longName, "{damaged");
    LogCapture log;
    {
        UserDefaults defaults(longName);
        EXPECT_FALSE(defaults.persists());
        EXPECT_FALSE(defaults.damagedFileBackup().has_value());
        defaults.set("dorvane.selectedContext", "kind-dev");
        EXPECT_EQ(defaults.textValue("dorvane.selectedContext"), "kind-dev");
    }
    EXPECT_EQ(contents(longName), "{damaged");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_THAT(log.records[0], testing::HasSubstr("File name too long"));
    EXPECT_THAT(log.records[0], testing::HasSubstr("will not be saved"));
}

TEST_F(UserDefaultsTest, StoredTextComesBackByteForByte)
{
    const std::string odd = "caf\xC3(\x01\"\\\n";
    UserDefaults(file()).set("odd", json::string(odd));
    UserDefaults reread(file());
    EXPECT_EQ(reread.textValue("odd"), odd);
    EXPECT_FALSE(reread.damagedFileBackup().has_value());
}

TEST_F(UserDefaultsTest, RefusesNumbersJsonCannotStore)
{
    UserDefaults defaults(file());
    defaults.set("kept", 1);
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_THROW(defaults.set("bad", infinity), std::invalid_argument);
    EXPECT_THROW(defaults.set("kept", json::array{1, std::nan("")}), std::invalid_argument);
    EXPECT_THROW(defaults.set("bad", json::object{{"metrics", -infinity}}), std::invalid_argument);
    EXPECT_FALSE(defaults.contains("bad"));
    defaults.flush();
    UserDefaults reread(file());
    EXPECT_EQ(reread.integerValue("kept"), 1);
    EXPECT_FALSE(reread.damagedFileBackup().has_value());
}

TEST(UserDefaultsLocation, FollowsXdgConfigHome)
{
    using dorvane::EnvironmentVariables;
    const EnvironmentVariables home(std::map<std::string, std::string, std::less<>>{{"HOME", "/home/someone"}});
    struct Case {
        const char* name;
        EnvironmentVariables environment;
        fs::path expected;
    };
    const Case cases[] = {
        {"absolute", EnvironmentVariables({{"XDG_CONFIG_HOME", "/tmp/xdg-here"}, {"HOME", "/home/someone"}}),
         "/tmp/xdg-here/Dorvane/defaults.json"},
        {"relative", EnvironmentVariables({{"XDG_CONFIG_HOME", "relative/path"}, {"HOME", "/home/someone"}}),
         "/home/someone/.config/Dorvane/defaults.json"},
        {"unset", home, "/home/someone/.config/Dorvane/defaults.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserDefaults::defaultLocation(c.environment), c.expected) << c.name;
}

// Changes are written behind the caller's back; what was set before the store goes is on disk
// afterwards, and a burst of changes ends with the last of them.
TEST_F(UserDefaultsTest, WritesPendingAtDestructionAndCoalescesABurst)
{
    {
        UserDefaults defaults(file());
        for (int i = 0; i <= 500; ++i)
            defaults.set("dorvane.counter", i);
        EXPECT_EQ(defaults.integerValue("dorvane.counter"), 500) << "a read after a set sees the new value";
    }
    EXPECT_EQ(UserDefaults(file()).integerValue("dorvane.counter"), 500);
    EXPECT_THAT(folderEntries(file().parent_path()), testing::ElementsAre("defaults.json"));
}
