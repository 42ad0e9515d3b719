// One GET at a time for a card that loads once per key: a new key cancels the load in flight, and
// an answer that comes back after that (or after the owner went) is dropped, so an older answer
// never overwrites a newer one.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Platform/async/OwnedTasks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::sections {

class KeyedLoad {
public:
    using Done = std::function<void(std::string body)>;
    using Failed = std::function<void(std::string errorText)>;

    KeyedLoad();
    ~KeyedLoad();
    KeyedLoad(const KeyedLoad&) = delete;
    KeyedLoad& operator=(const KeyedLoad&) = delete;

    const std::optional<std::string>& key() const { return key_; }
    /// Remembers `key` without loading (a load that needs no request).
    void settle(std::string key);
    /// Cancels what runs and GETs `path` with `query`; exactly one of `done` and `failed` is called
    /// later on the main thread, unless the load is superseded or the owner goes first.
    void start(std::string key, client::DynamicClient client, std::string path, client::Query query, Done done,
               Failed failed);
    bool isLoading() const;

private:
    struct Token {
        std::uint64_t generation = 0;
    };
    static boost::asio::awaitable<void> run(std::weak_ptr<Token> weak, std::uint64_t generation,
                                            client::DynamicClient client, std::string path, client::Query query,
                                            Done done, Failed failed);
    void cancelRunning();

    std::optional<std::string> key_;
    std::shared_ptr<Token> token_;
    std::optional<async::OwnedTasks::TaskId> task_;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::sections
