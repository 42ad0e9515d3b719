#include "Dorvane/yaml/ShellQuoting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using dorvane::editing::shellQuoted;

TEST(ShellQuoting, QuotesOnlyWhatTheShellWouldRead)
{
    EXPECT_EQ(shellQuoted("deployment/web"), "deployment/web");
    EXPECT_EQ(shellQuoted("cleanup.dorvane.dev/poke=nudge-1"), "cleanup.dorvane.dev/poke=nudge-1");
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("a b"), "'a b'");
    EXPECT_EQ(shellQuoted("{\"a\":1}"), "'{\"a\":1}'");
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuoted("$(rm -rf ~)"), "'$(rm -rf ~)'");
}

TEST(ShellQuoting, TheShellReadsBackTheWordExactly)
{
    const char* words[] = {"x'; touch /tmp/owned; echo '", "a\nb", "'", "''", "$HOME `id` \\ \" *", "tab\there"};
    for (const char* word : words) {
        const std::string command = "printf %s " + shellQuoted(word);
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::string out;
        char buffer[256];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
            out.append(buffer, n);
        EXPECT_EQ(out, word) << command;
    }
}
