// The open windows of one kind by the value they show (a context name, a workspace id): opening a
// value that already has a window raises that window instead of making a second one.
#pragma once

#include <functional>
#include <map>
#include <optional>

namespace dorvane::shell {

template <typename Key, typename Window>
class WindowRegistry {
public:
    /// The window of `key`, raised when it exists, else made by `create` and registered.
    Window openOrRaise(const Key& key, const std::function<Window()>& create, const std::function<void(Window)>& raise)
    {
        if (auto found = windows_.find(key); found != windows_.end()) {
            raise(found->second);
            return found->second;
        }
        Window window = create();
        windows_.emplace(key, window);
        return window;
    }

    /// The window is going away.
    void remove(const Key& key) { windows_.erase(key); }

    std::optional<Window> find(const Key& key) const
    {
        if (auto found = windows_.find(key); found != windows_.end())
            return found->second;
        return std::nullopt;
    }

    std::size_t size() const { return windows_.size(); }
    const std::map<Key, Window>& windows() const { return windows_; }

private:
    std::map<Key, Window> windows_;
};

} // namespace dorvane::shell
