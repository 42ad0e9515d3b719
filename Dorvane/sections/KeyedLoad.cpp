#include "Dorvane/sections/KeyedLoad.h"

#include "Dorvane/client/ExceptionText.h"
#include "Platform/async/MainExecutor.h"

namespace dorvane::sections {

KeyedLoad::KeyedLoad() : token_(std::make_shared<Token>()), tasks_(async::mainExecutor()) {}

KeyedLoad::~KeyedLoad() = default;

void KeyedLoad::cancelRunning()
{
    ++token_->generation;
    if (task_)
        tasks_.cancel(*task_);
    task_.reset();
}

void KeyedLoad::settle(std::string key)
{
    cancelRunning();
    key_ = std::move(key);
}

void KeyedLoad::start(std::string key, client::DynamicClient client, std::string path, client::Query query, Done done,
                      Failed failed)
{
    cancelRunning();
    key_ = std::move(key);
    task_ = tasks_.spawn(run(token_, token_->generation, std::move(client), std::move(path), std::move(query),
                             std::move(done), std::move(failed)),
                         "section load");
}

bool KeyedLoad::isLoading() const { return task_ && tasks_.isRunning(*task_); }

boost::asio::awaitable<void> KeyedLoad::run(std::weak_ptr<Token> weak, std::uint64_t generation,
                                            client::DynamicClient client, std::string path, client::Query query,
                                            Done done, Failed failed)
{
    std::optional<std::string> body;
    std::string errorText;
    try {
        body = co_await client.get(std::move(path), std::move(query));
    } catch (...) {
        errorText = client::exceptionText(std::current_exception());
    }
    // The generation is the cancellation check: a superseded load writes nothing.
    const auto token = weak.lock();
    if (!token || token->generation != generation)
        co_return;
    if (body)
        done(std::move(*body));
    else
        failed(std::move(errorText));
}

} // namespace dorvane::sections
