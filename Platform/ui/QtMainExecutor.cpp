#include "Platform/ui/QtMainExecutor.h"

#include <boost/asio/any_io_executor.hpp>

namespace dorvane::ui {

static_assert(boost::asio::execution::is_executor<QtMainLoop::Executor>::value);

QtMainLoop::QtMainLoop() = default;

QtMainLoop::~QtMainLoop() = default;

QtMainLoop::Executor QtMainLoop::executor() { return Executor(&target_, &context_); }

} // namespace dorvane::ui
