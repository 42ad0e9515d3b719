// The small scripted shell behind exec: one-shot commands (echo, cat, printenv, env, exit N, hostname,
// stty size, true, false, pwd, cd, ls, ps, uname, id) over a container's small file system, and an interactive shell with a prompt, line editing and, under a tty,
// echo of what is typed and CR LF line ends. `cat <file>` reads the pod's files in pieces, as the
// connection asks for them (produce), and runs what was typed meanwhile once it is done.
#pragma once

#include "tests/support/subresources/PodFiles.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kubetest {

class ExecShell {
public:
    struct Options {
        std::vector<std::string> command;
        bool tty = false;
        std::vector<std::pair<std::string, std::string>> environment;
        // The container's file at a path, none when there is none.
        std::function<std::optional<PodFile>(const std::string& path)> file;
        // The container's small file system, as `ls`, `cd` and `cat` see it: each file's text by its
        // absolute path, and directories as paths ending in '/' (a file's parents are directories too).
        std::map<std::string, std::string> tree;
        // What runs as process 1, as `ps` shows it.
        std::string process;
    };
    // How a command ended: an exit code, or a failure to start it (the runtime's message).
    struct Outcome {
        int exitCode = 0;
        std::optional<std::string> failure;
    };
    using Output = std::function<void(int channel, std::string_view bytes)>;

    static constexpr const char* prompt = "$ ";
    // Whether a program names a shell (sh, bash, ash, dash), which runs interactively without -c.
    static bool isShell(const std::string& path);

    ExecShell(Options options, Output output);

    // Runs a one-shot command, or prints the first prompt of an interactive shell.
    void start();
    void input(std::string_view bytes);
    // The end of standard input (the v5 close signal, or the end of the connection).
    void closeInput();
    void resize(int width, int height);
    const std::optional<Outcome>& outcome() const { return outcome_; }
    // Whether `cat` has file bytes still to write.
    bool reading() const { return !pieces_.empty(); }
    // Writes up to `budget` bytes of the files being read, in pieces of `pieceBytes`; the command
    // line goes on once they are all out.
    void produce(std::size_t budget);

    static constexpr std::size_t pieceBytes = 32 * 1024;

private:
    void runLine(const std::string& line);
    int run(const std::vector<std::string>& argv);
    int readFiles(const std::vector<std::string>& argv);
    int list(const std::vector<std::string>& argv);
    int changeDirectory(const std::vector<std::string>& argv);
    // A path made absolute against the working directory, without "." and "..".
    std::string absolute(const std::string& path) const;
    bool isDirectory(const std::string& path) const;
    void commandDone();
    void write(int channel, std::string_view text);
    void end(Outcome outcome);
    std::vector<std::string> split(const std::string& line) const;
    std::optional<std::string> variable(const std::string& name) const;

    Options options_;
    Output output_;
    bool interactive_ = false;
    bool catting_ = false;        // `cat` copies standard input until it ends (interactive: until ^D)
    // What `cat <file>...` still has to write: a file, or a missing file's message.
    struct Piece {
        std::optional<PodFileReader> reader;
        std::string error;
    };
    std::deque<Piece> pieces_;
    int readStatus_ = 0;
    std::string resume_;          // the rest of the command line after the `cat`
    std::string deferred_;        // typed while the files were being written
    bool inputClosed_ = false;    // the end of input came while the files were being written
    std::string line_;
    std::string directory_ = "/";
    int lastStatus_ = 0;
    int width_ = 80;
    int height_ = 24;
    std::optional<Outcome> outcome_;
};

}  // namespace kubetest
