#include "tests/support/subresources/ExecShell.h"

#include <gtest/gtest.h>

namespace kubetest::testing {
namespace {

struct ShellRun {
    std::string out, err;
    std::unique_ptr<ExecShell> shell;
    ShellRun(std::vector<std::string> command, bool tty) {
        ExecShell::Options options{std::move(command), tty, {{"HOSTNAME", "web"}, {"NAME", "kube test"}}};
        shell = std::make_unique<ExecShell>(options, [this](int channel, std::string_view bytes) {
            (channel == 2 ? err : out).append(bytes);
        });
        shell->start();
    }
};

TEST(ExecShellTest, ScriptsExpandQuoteAndSequence) {
    struct Case {
        std::string script, out, err;
        int code;
    } cases[] = {
        {"echo \"$NAME\" '$NAME'", "kube test $NAME\n", "", 0},
        {"echo -n a; echo b", "ab\n", "", 0},
        {"false; echo $?", "1\n", "", 0},
        {"nosuch; exit", "", "sh: nosuch: not found\n", 127},
        {"exit 300", "", "", 44},
        {"hostname; printenv NAME", "web\nkube test\n", "", 0},
    };
    for (const auto& c : cases) {
        ShellRun run({"sh", "-c", c.script}, false);
        ASSERT_TRUE(run.shell->outcome()) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
        EXPECT_EQ(run.shell->outcome()->exitCode, c.code) << c.script;
    }
}

TEST(ExecShellTest, ATerminalEditsTheLineAndEndsOnControlD) {
    ShellRun run({"bash"}, true);
    EXPECT_EQ(run.out, "$ ");
    run.shell->input("echo hx\x7fi\r");
    EXPECT_EQ(run.out, "$ echo hx\b \bi\r\nhi\r\n$ ");
    run.out.clear();
    run.shell->input("echo lost\x03");
    EXPECT_EQ(run.out, "echo lost^C\r\n$ ");
    EXPECT_FALSE(run.shell->outcome());
    run.shell->input("\x04");
    ASSERT_TRUE(run.shell->outcome());
    EXPECT_EQ(run.shell->outcome()->exitCode, 0);
}

TEST(ExecShellTest, WithoutATerminalLinesRunAsTheyArriveAndInputEndEndsTheShell) {
    ShellRun run({"/bin/sh"}, false);
    EXPECT_EQ(run.out, "") << "no prompt without a terminal";
    run.shell->input("echo one\nech");
    run.shell->input("o two\nfalse");
    EXPECT_EQ(run.out, "one\ntwo\n");
    run.shell->closeInput();
    ASSERT_TRUE(run.shell->outcome());
    EXPECT_EQ(run.shell->outcome()->exitCode, 1) << "the unterminated last line still runs";
}

}  // namespace
}  // namespace kubetest::testing
