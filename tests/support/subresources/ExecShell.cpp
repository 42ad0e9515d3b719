/*
 * Interprets command lines in process, driven step by step by its owner: start() launches the
 * command, then input(), closeInput() and produce() move it on, and output leaves through the
 * callback given at construction. split() makes words, run() executes one command and returns its
 * status, and runLine() takes a line apart at semicolons. A `cat` of files only queues pieces;
 * until produce() has drained them, the rest of the line, typed bytes and the end of input wait in
 * resume_, deferred_ and inputClosed_. Setting outcome_ stops all three.
 */
#include "tests/support/subresources/ExecShell.h"

#include <algorithm>
#include <cctype>

namespace kubetest {
namespace {

const std::string kernelRelease = "6.1.0-28-amd64";

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ExecShell::isShell(const std::string& path) {
    std::string name = baseName(path);
    return name == "sh" || name == "bash" || name == "ash" || name == "dash";
}

ExecShell::ExecShell(Options options, Output output) : options_(std::move(options)), output_(std::move(output)) {}

// Without a tty the text goes out unchanged on its own channel. With one, "a\nb" becomes "a\r\nb"
// on channel 1 whichever channel was asked for, so error messages land there too.
void ExecShell::write(int channel, std::string_view text) {
    if (text.empty()) return;
    if (!options_.tty) {
        output_(channel, text);
        return;
    }
    // A terminal merges the streams and ends lines with CR LF. Copied a line at a time: a file being
    // read goes through here, megabytes of it.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t start = 0; start < text.size();) {
        const auto newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            out.append(text.substr(start));
            break;
        }
        out.append(text.substr(start, newline - start));
        out += "\r\n";
        start = newline + 1;
    }
    output_(1, out);
}

void ExecShell::end(Outcome outcome) {
    // The first outcome wins. For `sh -c 'exit 3'` runLine() ends with 3, and the end() that
    // start() then issues with lastStatus_ changes nothing.
    if (!outcome_) outcome_ = std::move(outcome);
}

// `$?` reads the last status. Other names are searched from the back, so when a name is listed
// twice the later entry wins.
std::optional<std::string> ExecShell::variable(const std::string& name) const {
    if (name == "?") return std::to_string(lastStatus_);
    for (auto it = options_.environment.rbegin(); it != options_.environment.rend(); ++it)
        if (it->first == name) return it->second;
    return std::nullopt;
}

// Splits at blanks outside quotes and expands $NAME and $? except in single quotes. inWord records
// that a word has begun even when it has no characters, so `echo '' a` yields three words. An
// expanded value joins the current word and is not split again: with X set to `a b`, `echo $X` is
// two words.
std::vector<std::string> ExecShell::split(const std::string& line) const {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
            else if (c == '$' && quote == '"') {
                std::size_t j = i + 1;
                while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_' || line[j] == '?')) ++j;
                word += variable(line.substr(i + 1, j - i - 1)).value_or("");
                i = j - 1;
            } else word += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '$') {
            std::size_t j = i + 1;
            while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_' || line[j] == '?')) ++j;
            word += variable(line.substr(i + 1, j - i - 1)).value_or("");
            i = j - 1;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

int ExecShell::run(const std::vector<std::string>& argv) {
    if (argv.empty()) return lastStatus_;
    const std::string name = baseName(argv[0]);
    if (name == "echo") {
        bool newline = true;
        std::size_t first = 1;
        if (argv.size() > 1 && argv[1] == "-n") newline = false, first = 2;
        std::string out;
        for (std::size_t i = first; i < argv.size(); ++i) out += (i > first ? " " : "") + argv[i];
        if (newline) out += '\n';
        write(1, out);
        return 0;
    }
    if (name == "printenv" || name == "env") {
        if (argv.size() == 1) {
            std::string out;
            for (const auto& [key, value] : options_.environment) out += key + "=" + value + "\n";
            write(1, out);
            return 0;
        }
        int status = 0;
        for (std::size_t i = 1; i < argv.size(); ++i) {
            if (auto value = variable(argv[i])) write(1, *value + "\n");
            else status = 1;
        }
        return status;
    }
    if (name == "hostname") {
        write(1, variable("HOSTNAME").value_or("") + "\n");
        return 0;
    }
    if (name == "stty" && argv.size() == 2 && argv[1] == "size") {
        // Rows come before columns, so the initial size prints as `24 80`.
        write(1, std::to_string(height_) + " " + std::to_string(width_) + "\n");
        return 0;
    }
    if (name == "true") return 0;
    if (name == "false") return 1;
    if (name == "pwd") {
        write(1, directory_ + "\n");
        return 0;
    }
    if (name == "cd") return changeDirectory(argv);
    if (name == "ls") return list(argv);
    if (name == "id") {
        write(1, "uid=0(root) gid=0(root) groups=0(root),10(wheel)\n");
        return 0;
    }
    if (name == "uname") {
        const std::string host = variable("HOSTNAME").value_or("localhost");
        bool all = argv.size() > 1 && argv[1] == "-a";
        write(1, all ? "Linux " + host + " " + kernelRelease + " #1 SMP PREEMPT_DYNAMIC Debian 6.1.119-1 (2024-11-22) x86_64 GNU/Linux\n"
                     : std::string("Linux\n"));
        return 0;
    }
    if (name == "ps") {
        write(1, "PID   USER     TIME  COMMAND\n    1 root      0:00 " + options_.process + "\n    7 root      0:00 sh\n"
                 "   13 root      0:00 ps\n");
        return 0;
    }
    if (name == "cat" && argv.size() == 1) {
        // Nothing is written yet: the flag makes input() copy what arrives to channel 1, and keeps
        // start() from ending the command.
        catting_ = true;
        return 0;
    }
    if (name == "cat") return readFiles(argv);
    write(2, "sh: " + argv[0] + ": not found\n");
    return 127;
}

// Rebuilds the path from its components: empty ones and `.` are dropped, and `..` removes the one
// before, or nothing at the root. In /etc, `../var//log/` becomes /var/log. Only the root itself
// ends in a slash, which the tree lookups rely on.
std::string ExecShell::absolute(const std::string& path) const {
    std::vector<std::string> parts;
    std::string whole = path.starts_with("/") ? path : directory_ + "/" + path;
    std::size_t start = 0;
    while (start <= whole.size()) {
        auto slash = whole.find('/', start);
        std::string part = whole.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

bool ExecShell::isDirectory(const std::string& path) const {
    if (path == "/") return true;
    // The tree is sorted, so the first key not less than `path/` is the directory's own entry or
    // something below it, if either exists. /etc is a directory even when only /etc/hosts is
    // stored.
    auto found = options_.tree.lower_bound(path + "/");
    return found != options_.tree.end() && found->first.starts_with(path + "/");
}

int ExecShell::changeDirectory(const std::vector<std::string>& argv) {
    std::string target = absolute(argv.size() > 1 ? argv[1] : "/root");
    if (!isDirectory(target)) {
        bool file = options_.tree.contains(target);
        write(2, "sh: cd: can't cd to " + (argv.size() > 1 ? argv[1] : target) +
                     (file ? ": Not a directory\n" : ": No such file or directory\n"));
        return 2;
    }
    directory_ = target;
    return 0;
}

int ExecShell::list(const std::vector<std::string>& argv) {
    std::vector<std::string> operands(argv.begin() + 1, argv.end());
    std::erase_if(operands, [](const std::string& a) { return a.starts_with("-"); });
    if (operands.empty()) operands.push_back(".");
    int status = 0;
    for (const auto& operand : operands) {
        std::string path = absolute(operand);
        if (options_.tree.contains(path)) {
            write(1, operand + "\n");
            continue;
        }
        if (!isDirectory(path)) {
            write(2, "ls: " + operand + ": No such file or directory\n");
            status = 1;
            continue;
        }
        if (operands.size() > 1) write(1, operand + ":\n");
        const std::string prefix = path == "/" ? "/" : path + "/";
        std::vector<std::string> names;
        // Keeps the first component of each key below the directory. Keys under one subdirectory
        // are neighbours in the sorted tree, so comparing with the last name is enough:
        // /etc/app/a, /etc/app/b and /etc/hosts give app and hosts. The directory's own entry
        // leaves an empty name and is skipped.
        for (auto it = options_.tree.lower_bound(prefix); it != options_.tree.end() && it->first.starts_with(prefix); ++it) {
            std::string rest = it->first.substr(prefix.size());
            std::string name = rest.substr(0, rest.find('/'));
            if (!name.empty() && (names.empty() || names.back() != name)) names.push_back(name);
        }
        std::string out;
        for (const auto& name : names) out += name + (options_.tty ? "  " : "\n");
        // Trades the two spaces after the last name for the line end.
        if (options_.tty && !out.empty()) out.replace(out.size() - 2, 2, "\n");
        write(1, out);
    }
    return status;
}

// Queues the operands in order, error messages among them, so that a message comes out between the
// files around it. The status is known before any byte is written: one file not found makes it 1,
// and the others are still read.
int ExecShell::readFiles(const std::vector<std::string>& argv) {
    readStatus_ = 0;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        std::optional<PodFile> file;
        if (auto small = options_.tree.find(absolute(argv[i])); small != options_.tree.end() && !small->first.ends_with("/")) {
            if (!small->second.empty()) file = PodFile{small->second.size(), small->second};
            else file = PodFile{0, {}};
        } else if (options_.file) {
            file = options_.file(argv[i]);
        }
        if (file) {
            pieces_.push_back({PodFileReader(std::move(*file)), {}});
        } else {
            pieces_.push_back({std::nullopt, "cat: " + argv[i] + ": No such file or directory\n"});
            readStatus_ = 1;
        }
    }
    return readStatus_;
}

// To be called while reading() is true: with nothing queued it would still replace the last status
// and, in an interactive tty, print another prompt. Only file bytes count against the budget, not
// error messages. A budget of 40,000 allows a piece of up to 32,768 bytes, then one of up to
// 7,232.
void ExecShell::produce(std::size_t budget) {
    while (budget > 0 && !pieces_.empty() && !outcome_) {
        auto& piece = pieces_.front();
        if (!piece.reader) {
            write(2, piece.error);
            pieces_.pop_front();
            continue;
        }
        auto bytes = piece.reader->next(std::min(budget, pieceBytes));
        budget -= bytes.size();
        write(1, bytes);
        if (piece.reader->done()) pieces_.pop_front();
    }
    if (!pieces_.empty() || outcome_) return;
    lastStatus_ = readStatus_;
    // Taken out of resume_ before it runs, because another `cat` in the rest of the line stores
    // its own remainder there, as the second one in `cat a; cat b; echo x` does.
    auto resume = std::move(resume_);
    resume_.clear();
    if (!resume.empty()) runLine(resume);
    if (!reading()) commandDone();
}

// After a command line that had to wait for `cat`: what would have followed it at once.
void ExecShell::commandDone() {
    if (outcome_) return;
    if (!interactive_ && !catting_) {
        end({lastStatus_, std::nullopt});
        return;
    }
    if (interactive_ && !catting_ && options_.tty) write(1, prompt);
    // deferred_ is emptied first: input() may append to it again when the replayed text holds
    // another `cat` of a file, and must not grow the string it is reading from.
    if (!deferred_.empty()) input(std::exchange(deferred_, {}));
    // The end of input is replayed after the bytes that came before it, and waits again if those
    // started another read.
    if (inputClosed_ && !reading()) {
        inputClosed_ = false;
        closeInput();
    }
}

void ExecShell::runLine(const std::string& line) {
    std::size_t start = 0;
    while (start <= line.size() && !outcome_ && !catting_) {
        auto semicolon = line.find(';', start);
        auto words = split(line.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        if (!words.empty() && words[0] == "exit") {
            int code = lastStatus_;
            if (words.size() > 1) {
                try {
                    // Exit codes keep their low eight bits: `exit 300` ends with 44 and `exit -1`
                    // with 255. A word that is not a number gives 2.
                    code = std::stoi(words[1]) & 0xff;
                } catch (const std::exception&) {
                    code = 2;
                }
            }
            end({code, std::nullopt});
            return;
        }
        lastStatus_ = run(words);
        if (reading()) {
            resume_ = semicolon == std::string::npos ? std::string() : line.substr(semicolon + 1);
            return;
        }
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }
}

void ExecShell::start() {
    const auto& command = options_.command;
    if (command.empty()) {
        end({0, std::nullopt});
        return;
    }
    if (isShell(command[0])) {
        if (command.size() >= 3 && command[1] == "-c") {
            const std::string& script = command[2];
            // The usual "pick the best shell there is" line opens an interactive shell.
            if (script.find("exec bash") != std::string::npos || script.find("exec sh") != std::string::npos) {
                interactive_ = true;
            } else {
                runLine(script);
                // A script that waits for standard input or file bytes is ended later, by
                // closeInput() or commandDone().
                if (!catting_ && !reading()) end({lastStatus_, std::nullopt});
                return;
            }
        } else {
            interactive_ = true;
        }
        if (options_.tty) write(1, prompt);
        return;
    }
    const std::string name = baseName(command[0]);
    // The programs that can start without a shell. A name run() handles but this list lacks, such
    // as cd, fails to start with 126, so a new program has to be added in both places.
    bool known = name == "echo" || name == "printenv" || name == "env" || name == "hostname" || name == "stty" ||
                 name == "true" || name == "false" || name == "cat" || name == "pwd" || name == "ls" || name == "ps" ||
                 name == "uname" || name == "id";
    if (!known) {
        end({126, "Internal error occurred: error executing command in container: failed to exec in container: "
                  "starting container process caused: exec: \"" + command[0] + "\": executable file not found in $PATH"});
        return;
    }
    lastStatus_ = run(command);
    if (!catting_ && !reading()) end({lastStatus_, std::nullopt});
}

// Bytes come in arbitrary chunks, so an interactive shell collects them in line_ across calls. A
// one-shot command takes them only while `cat` copies standard input; otherwise they are dropped.
void ExecShell::input(std::string_view bytes) {
    if (outcome_) return;
    if (reading()) {
        deferred_.append(bytes);
        return;
    }
    if (!interactive_) {
        if (catting_) write(1, bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (outcome_) return;
        if (reading()) {
            // A `cat` of a file began inside this chunk. When `cat f` and `echo hi` arrive
            // together, the second line is kept here until the file is out.
            deferred_.append(bytes.substr(at));
            return;
        }
        if (options_.tty) {
            // ^D means the end of input only on an empty line: it first leaves a running `cat`,
            // and at the prompt it ends the shell with the last status.
            if (c == '\x04' && line_.empty()) {
                if (catting_) {
                    catting_ = false;
                    write(1, prompt);
                    continue;
                }
                write(1, "exit\n");
                end({lastStatus_, std::nullopt});
                return;
            }
            // Drops the typed line and stops a `cat` of standard input. While file pieces are
            // queued, ^C waits in deferred_ like other input and does not cut the read short.
            if (c == '\x03') {
                line_.clear();
                catting_ = false;
                write(1, "^C\n");
                write(1, prompt);
                continue;
            }
            if (c == '\x7f' || c == '\b') {
                if (!line_.empty()) {
                    line_.pop_back();
                    output_(1, "\b \b");
                }
                continue;
            }
            if (c == '\r' || c == '\n') {
                write(1, "\n");
                std::string line = std::move(line_);
                line_.clear();
                if (catting_) write(1, line + "\n");
                else runLine(line);
                // With a file still pending the prompt is left to commandDone(), so that it
                // follows the file's last byte.
                if (!outcome_ && !catting_ && !reading()) write(1, prompt);
                continue;
            }
            output_(1, std::string_view(&c, 1));
            line_ += c;
            continue;
        }
        if (c == '\n') {
            std::string line = std::move(line_);
            line_.clear();
            if (catting_) write(1, line + "\n");
            else runLine(line);
        } else {
            line_ += c;
        }
    }
}

void ExecShell::closeInput() {
    if (outcome_) return;
    if (reading()) {
        inputClosed_ = true;
        return;
    }
    if (!interactive_) {
        end({lastStatus_, std::nullopt});
        return;
    }
    // Without a tty, a last line that lacks its newline still runs; under a tty it is discarded.
    if (!line_.empty() && !options_.tty) {
        std::string line = std::move(line_);
        line_.clear();
        if (catting_) write(1, line);
        else runLine(line);
    }
    end({lastStatus_, std::nullopt});
}

void ExecShell::resize(int width, int height) {
    // Each dimension that is zero or negative is ignored and keeps its last value.
    if (width > 0) width_ = width;
    if (height > 0) height_ = height;
}

}  // namespace kubetest
