// The small scripted shell behind exec: one-shot commands (echo, cat, printenv, exit N, hostname,
// stty size, true, false) and an interactive shell with a prompt, line editing and, under a tty,
// echo of what is typed and CR LF line ends.
#pragma once

#include <functional>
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
    };
    // How a command ended: an exit code, or a failure to start it (the runtime's message).
    struct Outcome {
        int exitCode = 0;
        std::optional<std::string> failure;
    };
    using Output = std::function<void(int channel, std::string_view bytes)>;

    static constexpr const char* prompt = "$ ";

    ExecShell(Options options, Output output);

    // Runs a one-shot command, or prints the first prompt of an interactive shell.
    void start();
    void input(std::string_view bytes);
    // The end of standard input (the v5 close signal, or the end of the connection).
    void closeInput();
    void resize(int width, int height);
    const std::optional<Outcome>& outcome() const { return outcome_; }

private:
    void runLine(const std::string& line);
    int run(const std::vector<std::string>& argv);
    void write(int channel, std::string_view text);
    void end(Outcome outcome);
    std::vector<std::string> split(const std::string& line) const;
    std::optional<std::string> variable(const std::string& name) const;

    Options options_;
    Output output_;
    bool interactive_ = false;
    bool catting_ = false;        // `cat` copies standard input until it ends (interactive: until ^D)
    std::string line_;
    int lastStatus_ = 0;
    int width_ = 80;
    int height_ = 24;
    std::optional<Outcome> outcome_;
};

}  // namespace kubetest
