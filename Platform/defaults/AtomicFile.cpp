#include "Platform/defaults/AtomicFile.h"

#include "Platform/defaults/FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvane {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error)
{
    throw std::runtime_error(what + " " + path.string() + " failed: " + std::strerror(error));
}

void createFolders(const std::filesystem::path& folder)
{
    if (folder.empty())
        return;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            fail("creating the folder", folder, ENOTDIR);
        return;
    }
    createFolders(folder.parent_path() == folder ? std::filesystem::path() : folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail("creating the folder", folder, errno);
}

void writeAll(int fd, std::string_view contents, const std::filesystem::path& path)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("writing", path, errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string localTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// rename that fails with EEXIST instead of replacing the target.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return -1;
    }
    return 0;
}

} // namespace

ReadResult readWholeFile(const std::filesystem::path& file)
{
    ReadResult result;
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A file under a path that is not a folder does not exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            result.missing = true;
        else
            result.error = std::strerror(errno);
        return result;
    }
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            result.error = std::strerror(errno);
            result.contents.clear();
            return result;
        }
        if (count == 0)
            return result;
        result.contents.append(buffer, static_cast<std::size_t>(count));
    }
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view contents)
{
    const std::filesystem::path folder = file.parent_path();
    createFolders(folder);
    std::string temporary = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail("creating a temporary file in", folder, errno);
    try {
        if (::fchmod(fd.get(), 0600) != 0)
            fail("setting the permissions of", temporary, errno);
        writeAll(fd.get(), contents, temporary);
        if (::fsync(fd.get()) != 0)
            fail("flushing", temporary, errno);
        if (!fd.close())
            fail("closing", temporary, errno);
        if (::rename(temporary.c_str(), file.c_str()) != 0)
            fail("replacing", file, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; the new file is in place whatever this reports.
    FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}

std::filesystem::path moveAsideWithTimestamp(const std::filesystem::path& file, std::string_view infix)
{
    const std::string base = file.string() + std::string(infix) + localTimestamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(file, target) == 0)
            return target;
        if (errno != EEXIST)
            fail("moving aside", file, errno);
    }
    fail("moving aside", file, EEXIST);
}

} // namespace dorvane
