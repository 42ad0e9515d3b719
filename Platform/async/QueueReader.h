// The consuming side of a bounded queue handed to one reader: dropping it abandons the queue, so the
// producer learns at its next put that nobody reads any more.
#pragma once

#include "Platform/async/BoundedQueue.h"

#include <memory>
#include <optional>
#include <utility>

namespace dorvane::async {

template <typename T>
class QueueReader {
public:
    QueueReader() = default;
    explicit QueueReader(std::shared_ptr<BoundedQueue<T>> queue) : queue_(std::move(queue)) {}
    QueueReader(QueueReader&&) noexcept = default;
    QueueReader& operator=(QueueReader&& other) noexcept
    {
        if (this != &other) {
            release();
            queue_ = std::move(other.queue_);
        }
        return *this;
    }
    ~QueueReader() { release(); }

    boost::asio::awaitable<std::optional<T>> next() { return queue_->next(); }
    void release()
    {
        if (auto queue = std::exchange(queue_, nullptr))
            queue->abandon();
    }
    explicit operator bool() const { return queue_ != nullptr; }

private:
    std::shared_ptr<BoundedQueue<T>> queue_;
};

} // namespace dorvane::async
