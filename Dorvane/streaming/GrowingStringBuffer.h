// A dynamic buffer (Asio's first kind, which Beast reads into) over a string whose size only grows
// while a message is read into it. Asio's own string buffer resizes the string at every prepare, so
// the room for the rest of a message is zero-filled again for each read of it; here new room is
// zero-filled once, and storage left from an earlier message as large needs none. `finish` leaves
// the string holding what was read.
#pragma once

#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace dorvane::streaming {

class GrowingStringBuffer {
public:
    using const_buffers_type = boost::asio::const_buffer;
    using mutable_buffers_type = boost::asio::mutable_buffer;

    // Whatever `storage` holds is overwritten.
    explicit GrowingStringBuffer(std::string& storage) : storage_(storage) {}

    std::size_t size() const { return size_; }
    std::size_t max_size() const { return storage_.max_size(); }
    std::size_t capacity() const { return storage_.capacity(); }
    const_buffers_type data() const { return {storage_.data(), size_}; }

    mutable_buffers_type prepare(std::size_t bytes)
    {
        if (bytes > max_size() - size_)
            throw std::length_error("the message is too large to hold");
        if (storage_.size() < size_ + bytes)
            storage_.resize(size_ + bytes);
        return {storage_.data() + size_, bytes};
    }
    void commit(std::size_t bytes) { size_ += std::min(bytes, storage_.size() - size_); }
    void consume(std::size_t bytes)
    {
        bytes = std::min(bytes, size_);
        storage_.erase(0, bytes);
        size_ -= bytes;
    }

    void finish() { storage_.resize(size_); }

private:
    std::string& storage_;
    std::size_t size_ = 0;
};

} // namespace dorvane::streaming
