#include "Platform/defaults/CoalescingFileWriter.h"

#include "Platform/defaults/AtomicFile.h"

#include <exception>

namespace dorvane {

CoalescingFileWriter::CoalescingFileWriter(std::filesystem::path file, Outcome outcome)
    : file_(std::move(file)), outcome_(std::move(outcome)), thread_([this] { run(); })
{
}

CoalescingFileWriter::~CoalescingFileWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CoalescingFileWriter::submit(std::string contents)
{
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(contents);
        ++submitted_;
    }
    changed_.notify_all();
}

void CoalescingFileWriter::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = submitted_;
    changed_.wait(lock, [&] { return settled_ >= wanted; });
}

std::optional<std::string> CoalescingFileWriter::lastFailure() const
{
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

void CoalescingFileWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return pending_ || stopping_; });
        if (!pending_)
            return; // stopping with nothing left to write
        const std::string contents = std::move(*pending_);
        pending_.reset();
        const std::uint64_t covers = submitted_;
        lock.unlock();
        write(contents);
        lock.lock();
        settled_ = covers;
        changed_.notify_all();
    }
}

void CoalescingFileWriter::write(const std::string& contents)
{
    std::optional<std::string> failure;
    try {
        // Through a symbolic link its target is replaced, so that the link stays.
        std::error_code error;
        const std::filesystem::path target =
            std::filesystem::is_symlink(file_, error) ? std::filesystem::weakly_canonical(file_, error) : file_;
        writeFileAtomically(error ? file_ : target, contents);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    {
        std::lock_guard lock(mutex_);
        lastFailure_ = failure;
    }
    outcome_(failure);
}

} // namespace dorvane
