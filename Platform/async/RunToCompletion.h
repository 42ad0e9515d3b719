// The launch policy of writes: a task that is never cancelled, so that a request once sent is seen
// through and its outcome known, even after the model that asked has gone.
//
// The task holds its owner as a `WeakOwner` and drops its result when the lock fails. Nobody awaits
// it: an error other than cancellation is logged under its name.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <string>

namespace dorvane::async {

void runToCompletion(boost::asio::any_io_executor executor, boost::asio::awaitable<void> task, std::string name);

} // namespace dorvane::async
