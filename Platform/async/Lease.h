// One holder's share of something a registry hands out and counts (a session, a shared watcher).
// Move-only; destroying or resetting it lets go, once. What letting go does is the registry's, given
// as `release`; a registry that may go first gives a release that holds it weakly, so that a lease
// outliving it lets go of nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace dorvane::async {

template <typename T>
class Lease {
public:
    Lease() = default;
    Lease(std::shared_ptr<T> value, std::function<void()> release)
        : value_(std::move(value)), release_(std::move(release))
    {
    }
    Lease(Lease&& other) noexcept : value_(std::move(other.value_)), release_(std::exchange(other.release_, {})) {}
    Lease& operator=(Lease&& other) noexcept
    {
        if (this != &other) {
            // The new share is taken before the old one goes: moving a lease on the same thing over
            // another never lets the count touch zero.
            Lease previous = std::move(*this);
            value_ = std::move(other.value_);
            release_ = std::exchange(other.release_, {});
        }
        return *this;
    }
    ~Lease() { reset(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    const std::shared_ptr<T>& get() const { return value_; }
    T* operator->() const { return value_.get(); }
    T& operator*() const { return *value_; }
    explicit operator bool() const { return value_ != nullptr; }

    void reset()
    {
        value_.reset();
        if (auto release = std::exchange(release_, {}))
            release();
    }

private:
    std::shared_ptr<T> value_;
    std::function<void()> release_;
};

} // namespace dorvane::async
