/*
 * Drives ExecShell directly, without a server or connection, and checks its output, error text and
 * exit code. ShellRun starts a shell on construction and collects what it writes. Commands that
 * read no file finish at once, while cat leaves the shell reading until produce has been called
 * often enough, and later commands wait for that. The tests cover scripts, terminal editing, piped
 * input and file output.
 */
#include "tests/support/subresources/ExecShell.h"

#include <gtest/gtest.h>

namespace kubetest::testing {
namespace {

// A shell whose container holds /data/small ("ab\n" three times) and /data/big; `drain` writes the
// files being read in pieces, as a connection would ask for them.
struct ShellRun {
    // Channel 2 goes to err and any other to out. Both are declared before shell, so they are
    // destroyed after it and the callback's targets outlive it.
    std::string out, err;
    std::unique_ptr<ExecShell> shell;
    ShellRun(std::vector<std::string> command, bool tty) {
        ExecShell::Options options{std::move(command), tty, {{"HOSTNAME", "web"}, {"NAME", "kube test"}}, {}, {}, {}};
        options.file = [](const std::string& path) -> std::optional<PodFile> {
            if (path == "/data/small") return PodFile{9, "ab\n"};
            if (path == "/data/big") return PodFile{5 * ExecShell::pieceBytes + 7, {}};
            return std::nullopt;
        };
        // The callback captures this, so a ShellRun must stay at the address where it was built.
        shell = std::make_unique<ExecShell>(options, [this](int channel, std::string_view bytes) {
            (channel == 2 ? err : out).append(bytes);
        });
        shell->start();
    }
    void drain() {
        while (shell->reading()) shell->produce(1000);
    }
};

TEST(ExecShellTest, ScriptsExpandQuoteAndSequence) {
    // Single quotes keep $NAME literal while double quotes expand it. A bare exit passes on the
    // last status, here 127, and exit 300 is cut to one byte: 300 - 256 = 44.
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
    // Delete (\x7f) removes the x, and the echo "\b \b" steps back, blanks the character and steps
    // back again, so "echo hi" is what runs. Return is echoed as \r\n. A letter from a to f right
    // after \x7f would be taken into the escape.
    run.shell->input("echo hx\x7fi\r");
    EXPECT_EQ(run.out, "$ echo hx\b \bi\r\nhi\r\n$ ");
    run.out.clear();
    // Control-C discards the typed line, shows ^C and prompts anew; the shell itself lives on.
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
    // The chunk ends in the middle of a word. The part after the newline must be held until the
    // next input completes it as "echo two".
    run.shell->input("echo one\nech");
    run.shell->input("o two\nfalse");
    EXPECT_EQ(run.out, "one\ntwo\n");
    run.shell->closeInput();
    ASSERT_TRUE(run.shell->outcome());
    EXPECT_EQ(run.shell->outcome()->exitCode, 1) << "the unterminated last line still runs";
}

TEST(ExecShellFileTest, CatReadsFilesInPiecesAndTheLineGoesOnAfterThem) {
    // A missing file doesn't stop cat from copying the remaining ones, but its status becomes 1.
    // In the second case the echo prints that 1 and then succeeds itself, so the script exits with
    // 0.
    struct Case {
        std::string script, out, err;
        int code;
    } cases[] = {
        {"cat /data/small", "ab\nab\nab\n", "", 0},
        {"cat /data/small /nope /data/small; echo $?", "ab\nab\nab\nab\nab\nab\n1\n",
         "cat: /nope: No such file or directory\n", 0},
        {"cat /nope", "", "cat: /nope: No such file or directory\n", 1},
        {"echo a; cat /data/small; exit 4", "a\nab\nab\nab\n", "", 4},
    };
    for (const auto& c : cases) {
        ShellRun run({"sh", "-c", c.script}, false);
        // A shell must never report an outcome while a file is still being read.
        EXPECT_FALSE(run.shell->outcome() && run.shell->reading()) << c.script;
        run.drain();
        ASSERT_TRUE(run.shell->outcome()) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
        EXPECT_EQ(run.shell->outcome()->exitCode, c.code) << c.script;
    }
}

TEST(ExecShellFileTest, ALargeFileComesWholeAndTheEndOfInputWaitsForIt) {
    ShellRun run({"cat", "/data/big"}, false);
    run.shell->closeInput(); // no stdin: the connection ends input at once
    EXPECT_FALSE(run.shell->outcome()) << "the file is still being read";
    std::size_t calls = 0;
    while (run.shell->reading()) {
        run.shell->produce(64 * 1024);
        ++calls;
    }
    // The count follows from the file size, five pieces and 7 bytes, and the 64 KiB asked for per
    // call; changing either one changes it.
    EXPECT_EQ(calls, 3u);
    ASSERT_EQ(run.out.size(), 5 * ExecShell::pieceBytes + 7);
    const std::string pattern = PodFile{}.pattern;
    EXPECT_EQ(run.out.substr(0, pattern.size()), pattern);
    // The offset is a whole number of patterns, so a byte lost or repeated at an earlier piece
    // boundary would shift the text and fail here.
    EXPECT_EQ(run.out.substr(pattern.size() * 1000, pattern.size()), pattern) << "the pattern repeats unbroken";
    ASSERT_TRUE(run.shell->outcome());
    EXPECT_EQ(run.shell->outcome()->exitCode, 0);
}

TEST(ExecShellFileTest, WhatIsTypedDuringACatRunsAfterIt) {
    ShellRun run({"bash"}, true);
    // Both lines arrive in one input, but the second isn't even echoed until the file is out. The
    // file's bare \n must appear as \r\n on the terminal.
    run.shell->input("cat /data/small\recho after\r");
    EXPECT_EQ(run.out, "$ cat /data/small\r\n") << "nothing runs before the file is out";
    run.drain();
    EXPECT_EQ(run.out, "$ cat /data/small\r\nab\r\nab\r\nab\r\n$ echo after\r\nafter\r\n$ ");
    EXPECT_FALSE(run.shell->outcome());
}

}  // namespace
}  // namespace kubetest::testing
