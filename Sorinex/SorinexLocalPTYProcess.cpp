#include "Sorinex/SorinexLocalPTYProcess.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace sorinex {
namespace asio = boost::asio;

namespace {

// The one thread every local PTY's I/O runs on; each process is serialised by its own strand.
class LocalPTYThread {
public:
    static LocalPTYThread& shared()
    {
        static LocalPTYThread instance;
        return instance;
    }
    asio::io_context& context() { return context_; }

    ~LocalPTYThread()
    {
        guard_.reset();
        context_.stop();
        if (thread_.joinable())
            thread_.join();
    }

private:
    LocalPTYThread() : guard_(context_.get_executor()), thread_([this] { context_.run(); })
    {
        ::pthread_setname_np(thread_.native_handle(), "sorinex-pty");
    }

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

unsigned short clampDimension(long value)
{
    return static_cast<unsigned short>(std::clamp<long>(value, 1, 65535));
}

winsize windowSize(SorinexTransportSize size)
{
    winsize ws{};
    ws.ws_row = clampDimension(size.rows);
    ws.ws_col = clampDimension(size.columns);
    return ws;
}

// Only async-signal-safe calls between fork and exec: these write without allocating.
void childWrite(const char* text)
{
    auto length = std::strlen(text);
    while (length > 0) {
        auto n = ::write(STDERR_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= std::size_t(n);
    }
}

const char* errorText(int error)
{
    const char* text = ::strerrordesc_np(error);
    return text ? text : "Unknown error";
}

std::int32_t exitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return status;
}

} // namespace

std::vector<std::string> localPTYEnvironment(const std::map<std::string, std::string>& overrides)
{
    std::map<std::string, std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        entries.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    entries["PATH"] = accountHomeDirectory() + "/.opencode/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin";
    entries.erase("NO_COLOR");
    entries["TERM"] = "xterm-256color";
    entries["COLORTERM"] = "truecolor";
    entries["CLICOLOR"] = "1";
    entries["FORCE_COLOR"] = "1";
    entries["TERM_PROGRAM"] = "Sorinex";
    for (const auto& [name, value] : overrides)
        entries[name] = value;
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& [name, value] : entries)
        out.push_back(name + "=" + value);
    return out;
}

struct SorinexLocalPTYProcess::Core : std::enable_shared_from_this<Core> {
    Core(int masterFd, pid_t child, SorinexTransportEvents hooks, Size size, std::chrono::milliseconds grace,
        std::size_t window)
        : strand(asio::make_strand(LocalPTYThread::shared().context())),
          master(strand, masterFd),
          exitTimer(strand),
          escalationTimer(strand),
          pid(child),
          events(std::move(hooks)),
          size(size),
          grace(grace),
          window(window)
    {
    }

    void begin()
    {
        int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0)
            pidfd.emplace(strand, fd);
        armRead();
        armExitWatch();
    }

    void armRead()
    {
        master.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](auto error) {
            if (error || self->closed)
                return;
            self->drainRead(true);
            if (self->readPaused)
                return;
            if (self->readEnded) {
                if (self->exited)
                    self->finish();
                return;
            }
            self->armRead();
        });
    }

    void drainRead(bool withinWindow)
    {
        char buffer[4096];
        while (!closed) {
            if (withinWindow && window > 0 && inFlight.load() >= window) {
                readPaused = true;
                return;
            }
            auto n = ::read(master.native_handle(), buffer, sizeof buffer);
            if (n > 0) {
                inFlight += std::size_t(n);
                emitOutput(std::string(buffer, std::size_t(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            // End of file, or EIO once every holder of the terminal's other side is gone.
            readEnded = true;
            return;
        }
    }

    void armExitWatch()
    {
        if (pidfd) {
            pidfd->async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](auto error) {
                if (!error)
                    self->reap(0);
            });
            return;
        }
        // Without pidfd support, look for the exit now and then.
        exitTimer.expires_after(std::chrono::milliseconds(50));
        exitTimer.async_wait([self = shared_from_this()](auto error) {
            if (!error && !self->reap(WNOHANG))
                self->armExitWatch();
        });
    }

    // True once the child has been reaped (or cannot be).
    bool reap(int options)
    {
        int status = 0;
        auto result = ::waitpid(pid, &status, options);
        if (result == 0 && options == WNOHANG)
            return false;
        code = result <= 0 ? 1 : exitCode(status);
        exited = true;
        escalationTimer.cancel();
        // Output the child wrote just before it went may still be on its way through the terminal.
        drainRead(false);
        if (readEnded) {
            finish();
        } else {
            exitTimer.expires_after(std::chrono::milliseconds(200));
            exitTimer.async_wait([self = shared_from_this()](auto error) {
                if (!error)
                    self->finish();
            });
        }
        return true;
    }

    void finish()
    {
        if (closed)
            return;
        closed = true;
        exitTimer.cancel();
        escalationTimer.cancel();
        boost::system::error_code ignored;
        master.close(ignored);
        if (pidfd)
            pidfd->close(ignored);
        pending.clear();
        emitExit(code);
    }

    void consumed(std::size_t bytes)
    {
        auto outstanding = inFlight.load();
        while (!inFlight.compare_exchange_weak(outstanding, outstanding - std::min(outstanding, bytes))) {
        }
        if (readPaused && !closed && inFlight.load() < window / 2 + 1) {
            readPaused = false;
            armRead();
        }
    }

    void queueWrite(const std::string& bytes)
    {
        if (closed)
            return;
        pending.append(bytes);
        flushWrites();
    }

    void flushWrites()
    {
        if (waitingForRoom)
            return;
        while (offset < pending.size()) {
            auto n = ::write(master.native_handle(), pending.data() + offset, pending.size() - offset);
            if (n > 0) {
                offset += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                // The child's input is full: wait until it reads, while reads carry on.
                waitingForRoom = true;
                master.async_wait(asio::posix::stream_descriptor::wait_write, [self = shared_from_this()](auto error) {
                    self->waitingForRoom = false;
                    if (!error && !self->closed)
                        self->flushWrites();
                });
                return;
            }
            break;
        }
        pending.clear();
        offset = 0;
    }

    void applySize()
    {
        if (closed)
            return;
        winsize ws;
        {
            std::lock_guard lock(sizeMutex);
            ws = windowSize(size);
        }
        ::ioctl(master.native_handle(), TIOCSWINSZ, &ws);
    }

    void beginTermination()
    {
        if (exited || terminating)
            return;
        terminating = true;
        ::kill(pid, SIGHUP);
        escalate(SIGTERM);
    }

    void escalate(int signal)
    {
        escalationTimer.expires_after(grace);
        escalationTimer.async_wait([self = shared_from_this(), signal](auto error) {
            if (error || self->exited)
                return;
            if (signal == SIGKILL) {
                ::kill(-self->pid, SIGKILL);
                ::kill(self->pid, SIGKILL);
                return;
            }
            ::kill(self->pid, signal);
            self->escalate(SIGKILL);
        });
    }

    void emitOutput(std::string chunk)
    {
        std::lock_guard lock(eventsMutex);
        if (auto hook = events.onOutput)
            hook(std::move(chunk));
    }

    void emitExit(std::int32_t exitCode)
    {
        std::lock_guard lock(eventsMutex);
        if (auto hook = events.onExit)
            hook(exitCode);
    }

    void detachEvents()
    {
        std::lock_guard lock(eventsMutex);
        events = {};
    }

    asio::strand<asio::io_context::executor_type> strand;
    asio::posix::stream_descriptor master;
    std::optional<asio::posix::stream_descriptor> pidfd;
    asio::steady_timer exitTimer;
    asio::steady_timer escalationTimer;
    pid_t pid;
    // Recursive: an event handler may drop the last reference to the process object.
    std::recursive_mutex eventsMutex;
    SorinexTransportEvents events;
    std::mutex sizeMutex;
    Size size;
    std::chrono::milliseconds grace;
    std::size_t window;
    std::atomic<std::size_t> inFlight{0};
    bool readPaused = false;
    std::string pending;
    std::size_t offset = 0;
    bool waitingForRoom = false;
    bool readEnded = false;
    bool exited = false;
    bool terminating = false;
    bool closed = false;
    std::int32_t code = 1;
};

SorinexLocalPTYProcess::SorinexLocalPTYProcess() = default;

SorinexLocalPTYProcess::~SorinexLocalPTYProcess()
{
    if (!core_)
        return;
    core_->detachEvents();
    terminate();
}

void SorinexLocalPTYProcess::start(const SorinexProcessSpec& spec, Size size)
{
    if (core_)
        throw SorinexPTYError::unableToLaunch("This terminal already runs a program.");
    sizeBeforeStart_ = size;
    std::vector<std::string> arguments{spec.executable.string()};
    arguments.insert(arguments.end(), spec.arguments.begin(), spec.arguments.end());
    auto environment = localPTYEnvironment(spec.environment);
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Copied before forking, so the child needs no allocation on its way to the program.
    std::string directory = spec.workingDirectory.string();
    std::string executable = spec.executable.string();
    std::string programName = spec.executable.filename().string();

    auto ws = windowSize(size);
    int masterFd = -1;
    pid_t child = ::forkpty(&masterFd, nullptr, nullptr, &ws);
    if (child < 0)
        throw SorinexPTYError::unableToCreatePseudoTerminal(errno);
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) {
            int error = errno;
            childWrite("Sorinex local PTY could not change into the working directory: ");
            childWrite(directory.c_str());
            childWrite(" (");
            childWrite(errorText(error));
            childWrite(").\r\n");
            ::_exit(1);
        }
        if (executable.empty()) {
            childWrite("Sorinex local PTY could not resolve the executable path.\r\n");
            ::_exit(1);
        }
        ::execve(executable.c_str(), argv.data(), envp.data());
        int error = errno;
        childWrite("Sorinex local PTY failed to launch ");
        childWrite(programName.c_str());
        childWrite(": ");
        childWrite(errorText(error));
        childWrite(".\r\n");
        ::_exit(127);
    }
    // Other shells started later must not inherit this terminal.
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    int flags = ::fcntl(masterFd, F_GETFL);
    if (flags >= 0)
        ::fcntl(masterFd, F_SETFL, flags | O_NONBLOCK);
    core_ = std::make_shared<Core>(masterFd, child, events, size, terminationGrace, outputWindow);
    asio::post(core_->strand, [core = core_] { core->begin(); });
}

void SorinexLocalPTYProcess::write(std::string bytes)
{
    if (!core_ || bytes.empty())
        return;
    asio::post(core_->strand, [core = core_, bytes = std::move(bytes)] { core->queueWrite(bytes); });
}

void SorinexLocalPTYProcess::resize(Size size)
{
    if (!core_) {
        sizeBeforeStart_ = size;
        return;
    }
    {
        std::lock_guard lock(core_->sizeMutex);
        core_->size = size;
    }
    asio::post(core_->strand, [core = core_] { core->applySize(); });
}

void SorinexLocalPTYProcess::terminate()
{
    if (core_)
        asio::post(core_->strand, [core = core_] { core->beginTermination(); });
}

void SorinexLocalPTYProcess::outputConsumed(std::size_t bytes)
{
    if (core_ && bytes > 0)
        asio::post(core_->strand, [core = core_, bytes] { core->consumed(bytes); });
}

SorinexLocalPTYProcess::Size SorinexLocalPTYProcess::lastRequestedSize() const
{
    if (!core_)
        return sizeBeforeStart_;
    std::lock_guard lock(core_->sizeMutex);
    return core_->size;
}

pid_t SorinexLocalPTYProcess::childPid() const
{
    return core_ ? core_->pid : 0;
}

} // namespace sorinex
