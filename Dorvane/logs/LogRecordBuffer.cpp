#include "Dorvane/logs/LogRecordBuffer.h"

namespace dorvane::logs {

LogRecordBuffer::LogRecordBuffer(std::int64_t maxBytes, std::int64_t maxLines) : maxBytes_(maxBytes), maxLines_(maxLines) {}

void LogRecordBuffer::countLoss(const std::optional<std::string>& container)
{
    ++dropped_;
    ++losses_[container.value_or(std::string())];
}

void LogRecordBuffer::append(LogRecord record)
{
    if (record.byteCount > maxBytes_) {
        countLoss(record.container);
        return;
    }
    bytes_ += record.byteCount;
    storage_.emplace_back(std::move(record));
    while (bytes_ > maxBytes_ || count() > maxLines_) {
        if (auto& oldest = storage_[head_]) {
            bytes_ -= oldest->byteCount;
            countLoss(oldest->container);
            oldest.reset();
        }
        ++head_;
    }
    // Evicting only empties slots; the emptied front is cut off once it is large and at least half
    // of the storage, so eviction stays amortised constant time.
    if (head_ > 1024 && head_ >= storage_.size() / 2) {
        storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

LogRecordBuffer::Drained LogRecordBuffer::drain()
{
    Drained out;
    out.records.reserve(storage_.size() - head_);
    for (std::size_t i = head_; i < storage_.size(); ++i)
        if (storage_[i])
            out.records.push_back(std::move(*storage_[i]));
    out.dropped = dropped_;
    out.losses = std::move(losses_);
    storage_.clear();
    head_ = 0;
    bytes_ = 0;
    dropped_ = 0;
    losses_.clear();
    return out;
}

} // namespace dorvane::logs
