// One capture of a pod's logs: turns a log source into one streamed request per container and
// feeds their lines into a buffer model, under the run token the model hands out.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/logs/LogSource.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>

namespace dorvane::logs {

class LogBufferModel;

/// On the main executor; returns when every stream has ended or failed, or when the calling task is
/// cancelled (which stops every stream it opened). Never throws: outcomes reach the model as
/// container states. Paused (and not previous), without a client, or without a usable container
/// choice, the run begins and finishes at once and nothing is sent.
boost::asio::awaitable<void> startLogStreams(LogSource source, bool paused, std::optional<client::DynamicClient> client,
                                             async::WeakOwner<LogBufferModel> model);

} // namespace dorvane::logs
