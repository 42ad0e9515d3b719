// What a task holds of its owner instead of `this`: a weak handle, locked only between two awaits.
//
// A task (a coroutine, or a result on its way back to the main thread) never keeps its owner alive
// and never reads it after it has gone: it locks the handle when it resumes, uses the owner until its
// next await, and drops the lock before it suspends again. An empty lock means the owner has gone;
// the task then drops what it brought and ends.
//
// An owner held by a shared_ptr hands out `WeakOwner(weak_from_this())`; any other owner keeps an
// `OwnerAnchor` of itself and hands out its `handle()`.
#pragma once

#include <memory>
#include <utility>

namespace dorvane::async {

template <typename Owner>
class WeakOwner {
public:
    WeakOwner() = default;
    // From an owner held by a shared_ptr: `weak_from_this()`, or the pointer itself.
    WeakOwner(std::weak_ptr<Owner> owner) : owner_(std::move(owner)) {}
    WeakOwner(const std::shared_ptr<Owner>& owner) : owner_(owner) {}

    // The owner, or null once it has gone. Hold it only until the next await, on the owner's thread.
    std::shared_ptr<Owner> lock() const { return owner_.lock(); }
    bool expired() const { return owner_.expired(); }

private:
    std::weak_ptr<Owner> owner_;
};

// Makes the weak handles of an owner that is not held by a shared_ptr. Declare it after the members
// its tasks read (and before the owner's OwnedTasks, which go first): its handles expire as it goes.
// A lock of such a handle does not keep the owner alive, which is why it must not outlast an await.
template <typename Owner>
class OwnerAnchor {
public:
    explicit OwnerAnchor(Owner& owner) : self_(&owner, [](Owner*) {}) {}
    OwnerAnchor(const OwnerAnchor&) = delete;
    OwnerAnchor& operator=(const OwnerAnchor&) = delete;

    WeakOwner<Owner> handle() const { return WeakOwner<Owner>(self_); }

private:
    std::shared_ptr<Owner> self_;
};

} // namespace dorvane::async
