// Frees large immutable values on a thread of its own: a publication that replaces hundreds of
// rows hands the old ones over instead of freeing them between two frames on the main thread.
#pragma once

#include <memory>
#include <utility>

namespace dorvane::async {

// Drops `garbage` on the release thread, soon. Whatever it holds must be safe to destroy there
// (shared, immutable values are). Callable from any thread.
void releaseInBackground(std::shared_ptr<const void> garbage);

template <typename Value>
void releaseInBackground(Value&& value)
{
    releaseInBackground(std::shared_ptr<const void>(std::make_shared<std::decay_t<Value>>(std::forward<Value>(value))));
}

} // namespace dorvane::async
