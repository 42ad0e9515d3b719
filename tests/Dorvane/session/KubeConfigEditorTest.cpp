/*
 * Removes a context from a kubeconfig and checks both the new text and what happens to the files
 * around it. The plan step works on text alone: it decides which cluster and user go with the
 * context and returns the edited text, with the entries it keeps written as before. The removal
 * step reads the file, plans again, compares with the plan the caller was shown, writes a backup
 * and then swaps in the new text. If a step fails, the kubeconfig must keep its content and no new
 * file may remain beside it.
 */
#include "Dorvane/session/KubeConfigEditor.h"

#include "Platform/yaml/YamlError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;
using dorvane::KubeConfigEditor;
using Plan = KubeConfigEditor::RemovalPlan;
using EditorError = KubeConfigEditor::EditorError;

namespace {

// Two contexts with clusters of their own but the same user, so removing one frees its cluster and
// not its user. The quotes, the non-ASCII letter and the heading comment show how much of the
// writing survives an edit.
const char* const twoContexts = R"(# managed by hand
apiVersion: v1
kind: Config
clusters:
- name: prod
  cluster:
    server: https://10.0.0.1:6443
- name: dev
  cluster:
    server: 'https://dev.example:6443'
contexts:
- name: prod-admin
  context:
    cluster: prod
    user: admin
- name: dev
  context:
    cluster: dev
    user: admin
    namespace: "team-ä"
current-context: prod-admin
users:
- name: admin
  user:
    token: abc
preferences: {}
)";

} // namespace

TEST(KubeConfigEditorPlan, RemovesTheContextAndWhatOnlyItUsedKeepingEverythingElse)
{
    auto edit = KubeConfigEditor::plan(twoContexts, "prod-admin");
    // The flags say that the cluster goes, the user stays because dev still refers to it, and the
    // current context is cleared because it named the removed one.
    EXPECT_EQ(edit.plan, (Plan{"prod-admin", "prod", "admin", true, false, true}));
    // Kept values retain their quotes and order, but the comment above the first key is not
    // carried over. The current context stays as a key with an empty text.
    EXPECT_EQ(edit.editedText, R"(apiVersion: v1
kind: Config
clusters:
- name: dev
  cluster:
    server: 'https://dev.example:6443'
contexts:
- name: dev
  context:
    cluster: dev
    user: admin
    namespace: "team-ä"
current-context: ""
users:
- name: admin
  user:
    token: abc
preferences: {}
)");
}

// Custom and standard tags, even on an empty value or inside a list, must come back unchanged.
// Writing out only the parsed values would lose them or change a type, such as the text 1 in the
// list.
TEST(KubeConfigEditorPlan, EntriesItDoesNotTouchKeepTheirTags)
{
    const std::string kept = R"(- name: dev
  context: !ctx
    cluster: !!str dev
    user: admin
    namespace: !x
    extensions: !list
    - !!str 1
)";
    const std::string text = "contexts:\n- name: gone\n  context: {cluster: c, user: u}\n" + kept;
    const auto edit = KubeConfigEditor::plan(text, "gone");
    EXPECT_EQ(edit.editedText, "contexts:\n" + kept);
}

// A cluster or user goes when no remaining context refers to it. The cases cover a last context,
// repeated names, missing parts and references that are not plain values.
TEST(KubeConfigEditorPlan, DecidesWhatGoesFromTheRemainingReferences)
{
    struct Case {
        const char* name;
        const char* text;
        const char* context;
        // The flags follow from the references alone: with no clusters or users key in the text,
        // both are still true for a context that was their only user.
        Plan plan;
        std::vector<std::string> present; // fragments the edited text still holds
        std::vector<std::string> absent;  // fragments it no longer holds
    };
    const std::vector<Case> cases{
        {"the only context",
         "clusters:\n- name: c\n  cluster: {server: s}\ncontexts:\n- name: x\n  context: {cluster: c, user: u}\n"
         "users:\n- name: u\n  user: {token: t}\ncurrent-context: x\n",
         "x",
         {"x", "c", "u", true, true, true},
         {"contexts: []", "clusters: []", "users: []", "current-context: \"\""},
         {}},
        {"two items of one name: the first names the cluster and user",
         "contexts:\n- name: x\n  context: {cluster: c1, user: u1}\n- name: x\n  context: {cluster: c2, user: u2}\n"
         "- name: y\n  context: {cluster: c2, user: u2}\nclusters:\n- name: c1\n- name: c2\n",
         "x",
         {"x", "c1", "u1", true, true, false},
         {"name: y", "name: c2"},
         {"name: x", "name: c1"}},
        {"an item without a context map",
         "contexts:\n- name: x\n- name: y\n  context: {cluster: c, user: u}\nclusters:\n- name: c\n",
         "x",
         {"x", std::nullopt, std::nullopt, false, false, false},
         {"name: c", "name: y"},
         {"name: x"}},
        {"no clusters key: nothing is added",
         "contexts:\n- name: x\n  context: {cluster: c, user: u}\ncurrent-context: other\n",
         "x",
         {"x", "c", "u", true, true, false},
         {"current-context: other"},
         {"clusters", "users"}},
        {"a reference that is not a scalar names nothing",
         "contexts:\n- name: x\n  context:\n    cluster: [c]\n    user: u\n",
         "x",
         {"x", std::nullopt, "u", false, true, false},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // With two items named x, both are removed but only the first one's references count: c1
        // goes, while c2 stays because y uses it.
        auto edit = KubeConfigEditor::plan(c.text, c.context);
        EXPECT_EQ(edit.plan, c.plan) << c.name;
        for (const auto& fragment : c.present)
            EXPECT_NE(edit.editedText.find(fragment), std::string::npos) << c.name << ": " << fragment;
        for (const auto& fragment : c.absent)
            EXPECT_EQ(edit.editedText.find(fragment), std::string::npos) << c.name << ": " << fragment;
    }
}

// Compares whole sentences, as these are shown to the user. Names are matched with regard to
// letter case, so "prod" does not find "Prod".
TEST(KubeConfigEditorPlan, RefusesTextsItCannotEditWithTheirSentences)
{
    struct Case {
        const char* text;
        const char* context;
        const char* description;
    };
    const std::vector<Case> cases{
        {"", "x", "The kubeconfig file is empty."},
        {"# only a comment\n\n", "x", "The kubeconfig file is empty."},
        {"- a\n- b\n", "x", "The kubeconfig is not a YAML mapping at its top level."},
        {"contexts:\n  x: {}\n", "x", "The kubeconfig has no contexts list."},
        {"kind: Config\n", "x", "The kubeconfig has no contexts list."},
        {"contexts: []\n", "x", "No context named \u201cx\u201d in the kubeconfig."},
        {"contexts:\n- name: Prod\n", "prod", "No context named \u201cprod\u201d in the kubeconfig."},
    };
    for (const auto& c : cases) {
        // Caught by hand because the text of the error is compared, not just its type. An error of
        // another type would leave the loop and fail the test.
        try {
            KubeConfigEditor::plan(c.text, c.context);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const EditorError& e) {
            EXPECT_EQ(e.description(), c.description) << c.text;
        }
    }
    // Several documents or broken syntax are reported by the parser, and its own error type passes
    // through unchanged.
    EXPECT_THROW(KubeConfigEditor::plan("a: 1\n---\nb: 2\n", "x"), dorvane::yaml::YamlError);
    EXPECT_THROW(KubeConfigEditor::plan("contexts: [\n", "x"), dorvane::yaml::YamlError);
}

namespace {

// Gives each test a directory of its own and a fixed time and zone, so that backup names can be
// compared in full.
class KubeConfigRemovalTest : public testing::Test {
protected:
    KubeConfigRemovalTest()
    {
        std::random_device random;
        // The random part keeps test processes that run side by side out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("dorvane-editor-" + std::to_string(random()));
        fs::create_directories(dir_);
        file_ = dir_ / "config";
        const char* tz = std::getenv("TZ");
        // Copied before the variable is set, since the pointer from getenv may not be valid
        // afterwards. No value means that the variable was unset, which is not the same as empty.
        savedTZ_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // The zone belongs to the whole process, so it is put back for the tests that follow, and
    // tzset makes the C library take it up.
    ~KubeConfigRemovalTest() override
    {
        if (savedTZ_)
            ::setenv("TZ", savedTZ_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        fs::remove_all(dir_);
    }

    static void write(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644))
    {
        std::ofstream(path, std::ios::trunc) << text;
        // Set after the stream has closed, so a read-only mode cannot get in the way of writing
        // the content.
        fs::permissions(path, mode);
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned modeOf(const fs::path& path)
    {
        // lstat looks at the path itself and does not follow a link. The mask drops the file type
        // and keeps the permission bits.
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_))
            out.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to be comparable.
        std::sort(out.begin(), out.end());
        return out;
    }

    // 14:25:01 on 31 January 2025, UTC.
    const std::chrono::system_clock::time_point at_ = std::chrono::system_clock::from_time_t(1738333501);
    fs::path dir_;
    fs::path file_;
    std::optional<std::string> savedTZ_;
};

} // namespace

// Follows a successful removal to the end: the backup holds the old text, the kubeconfig holds
// what the plan step gives for it, and no temporary file is left.
TEST_F(KubeConfigRemovalTest, WritesAStampedBackupThenSwapsInTheNewText)
{
    write(file_, twoContexts, fs::perms(0644));
    auto result = KubeConfigEditor::removeContext("prod-admin", file_, std::nullopt, at_);

    // The temporary directory may itself be reached through a link, and the returned path is the
    // resolved one. The stamp is at_ written in UTC.
    EXPECT_EQ(result.backupURL, fs::canonical(dir_) / "config.dorvane-backup-20250131-142501");
    EXPECT_EQ(result.plan, KubeConfigEditor::plan(twoContexts, "prod-admin").plan);
    EXPECT_EQ(read(result.backupURL), twoContexts);
    EXPECT_EQ(read(file_), KubeConfigEditor::plan(twoContexts, "prod-admin").editedText);
    // The file was readable by everyone with 0644. Both results are narrowed to the owner, as they
    // can hold credentials.
    EXPECT_EQ(modeOf(result.backupURL), 0600u);
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(names(), (std::vector<std::string>{"config", "config.dorvane-backup-20250131-142501"}));

    // A second removal in the same second fails at the backup and changes nothing.
    const std::string now = read(file_);
    // The same second gives the same backup name, and an existing backup is never overwritten, so
    // the removal stops before it touches the kubeconfig.
    EXPECT_THROW(KubeConfigEditor::removeContext("dev", file_, std::nullopt, at_), KubeConfigEditor::FileError);
    EXPECT_EQ(read(file_), now);
    EXPECT_EQ(read(result.backupURL), twoContexts);
}

// A mode of 0400 is already narrower than 0600, so the backup keeps it, while the new kubeconfig
// gets 0600.
TEST_F(KubeConfigRemovalTest, TheBackupKeepsAStricterOriginalMode)
{
    write(file_, twoContexts, fs::perms(0400));
    auto result = KubeConfigEditor::removeContext("dev", file_, std::nullopt, at_);
    EXPECT_EQ(modeOf(result.backupURL), 0400u);
    EXPECT_EQ(modeOf(file_), 0600u);
}

// Replacing the path itself would turn the link into a plain file and leave the target with the
// old text. The link is resolved first, so the backup also lies beside the target and takes its
// name.
TEST_F(KubeConfigRemovalTest, ASymlinkedKubeconfigHasItsTargetReplacedAndStaysALink)
{
    fs::create_directories(dir_ / "dotfiles");
    const fs::path target = dir_ / "dotfiles" / "kubeconfig";
    write(target, twoContexts);
    fs::create_symlink(target, file_);

    auto result = KubeConfigEditor::removeContext("prod-admin", file_, std::nullopt, at_);
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), target);
    EXPECT_EQ(read(file_), KubeConfigEditor::plan(twoContexts, "prod-admin").editedText);
    EXPECT_EQ(result.backupURL, fs::canonical(dir_ / "dotfiles") / "kubeconfig.dorvane-backup-20250131-142501");
    EXPECT_EQ(read(result.backupURL), twoContexts);
}

TEST_F(KubeConfigRemovalTest, APlanThatNoLongerMatchesTheFileChangesNothing)
{
    write(file_, twoContexts);

    // Meanwhile another context starts to share the user: the edit would differ from the one shown.
    std::string edited = twoContexts;
    // Exactly the 11 characters of "user: admin" are replaced, and the following line in the
    // search text picks the first context's entry. A new plan then names the user "other" and lets
    // it go, whereas the plan passed in names admin and keeps it.
    edited.replace(edited.find("user: admin\n- name: dev"), 11, "user: other");
    write(file_, edited);
    try {
        KubeConfigEditor::removeContext("prod-admin", file_, KubeConfigEditor::plan(twoContexts, "prod-admin").plan,
                                        at_);
        ADD_FAILURE() << "the stale plan was applied";
    } catch (const EditorError& e) {
        // The plans are compared before anything is written, which is why not even a backup exists
        // afterwards.
        EXPECT_EQ(e.kind(), EditorError::Kind::fileChanged);
    }
    EXPECT_EQ(read(file_), edited);
    EXPECT_EQ(names(), (std::vector<std::string>{"config"}));

    // The plan still matches: the removal goes ahead on the current text.
    auto result = KubeConfigEditor::removeContext("dev", file_, KubeConfigEditor::plan(edited, "dev").plan, at_);
    EXPECT_NE(read(file_).find("name: prod-admin"), std::string::npos);
    EXPECT_EQ(read(result.backupURL), edited);
}

// The last argument is called after the file has been read and before the swap, which lets the
// test write to it at just that moment.
TEST_F(KubeConfigRemovalTest, AWriteBetweenReadingAndTheSwapIsKeptAndNothingIsLeftBehind)
{
    write(file_, twoContexts);
    // Only a comment is added, so the plan for this text would be the same. The change can be
    // noticed only by comparing the file itself with what was read.
    const std::string theirs = std::string(twoContexts) + "# saved by an editor meanwhile\n";
    try {
        KubeConfigEditor::removeContext("dev", file_, std::nullopt, at_, [&] { write(file_, theirs); });
        ADD_FAILURE() << "the concurrent write was overwritten";
    } catch (const EditorError& e) {
        EXPECT_EQ(e.kind(), EditorError::Kind::fileChanged);
        EXPECT_EQ(e.description(),
                  "The kubeconfig changed since it was read. Nothing was changed; review the removal and try again.");
    }
    EXPECT_EQ(read(file_), theirs);
    // The backup of this attempt is gone as well, so trying again with the same stamp would not
    // run into it.
    EXPECT_EQ(names(), (std::vector<std::string>{"config"}));
}

// Each stage has its own error type: a text that cannot be edited, one that cannot be parsed, and
// bytes that are not valid UTF-8, which count as a failure of the file.
TEST_F(KubeConfigRemovalTest, ErrorsOfTheTextLeaveNoFilesBehind)
{
    write(file_, "- not\n- a mapping\n");
    EXPECT_THROW(KubeConfigEditor::removeContext("x", file_, std::nullopt, at_), EditorError);
    write(file_, "contexts: [\n");
    EXPECT_THROW(KubeConfigEditor::removeContext("x", file_, std::nullopt, at_), dorvane::yaml::YamlError);
    write(file_, std::string("contexts:\n- name: \xff\n"));
    EXPECT_THROW(KubeConfigEditor::removeContext("x", file_, std::nullopt, at_), KubeConfigEditor::FileError);
    EXPECT_EQ(names(), (std::vector<std::string>{"config"}));

    // A file that does not exist is reported by the same type as one that cannot be read as text.
    EXPECT_THROW(KubeConfigEditor::removeContext("x", dir_ / "missing", std::nullopt, at_),
                 KubeConfigEditor::FileError);
}
