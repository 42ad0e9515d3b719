// Owns one POSIX file descriptor and closes it when it goes.
#pragma once

#include <unistd.h>

namespace dorvane {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // Negative when the open failed.
    int get() const { return fd_; }

    // Closes now, so that a failing close (a late write error) is seen; false with errno set then.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace dorvane
