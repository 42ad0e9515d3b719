// The end of one run of an inspector load: its outcome lands in the model's slot unless the run was
// cancelled or the model that began it has gone, and the model's observers hear of it. The model's
// shared state holds `owner`, cleared when the model goes. Main thread only.
#pragma once

#include "Dorvane/details/DetailLoadState.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <memory>
#include <string>
#include <variant>

namespace dorvane::details {

template <typename State, typename Model, typename Value>
boost::asio::awaitable<void> settleLoad(std::weak_ptr<State> weak, DetailLoadState<Value> Model::*slot,
                                        typename DetailLoadState<Value>::Request request,
                                        boost::asio::awaitable<std::variant<Value, std::string>> load)
{
    auto outcome = co_await std::move(load);
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        co_return;
    auto state = weak.lock();
    if (!state || !state->owner)
        co_return;
    Model& owner = *state->owner;
    if (auto* failure = std::get_if<std::string>(&outcome))
        (owner.*slot).fail(std::move(*failure), request);
    else
        (owner.*slot).complete(std::get<Value>(std::move(outcome)), request);
    owner.changed();
}

} // namespace dorvane::details
