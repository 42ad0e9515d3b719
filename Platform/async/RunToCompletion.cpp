#include "Platform/async/RunToCompletion.h"

#include "Platform/async/FailureLog.h"

#include <boost/asio/co_spawn.hpp>

#include <exception>

namespace dorvane::async {

void runToCompletion(boost::asio::any_io_executor executor, boost::asio::awaitable<void> task, std::string name)
{
    boost::asio::co_spawn(std::move(executor), std::move(task),
                          [name = std::move(name)](std::exception_ptr error) { logFailure(name, error); });
}

} // namespace dorvane::async
