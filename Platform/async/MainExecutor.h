// The main executor: where every model, store and view of the core runs.
//
// The application installs an executor that posts onto Qt's event loop; a test installs the
// executor of an io_context it runs itself. Core code never assumes which one it is.
#pragma once

#include <boost/asio/any_io_executor.hpp>

namespace dorvane::async {

// The installed main executor. Calling it before one is installed is a programming error
// and throws std::logic_error.
boost::asio::any_io_executor mainExecutor();

bool hasMainExecutor();

// Installs the main executor for the scope's lifetime and restores the previous one after.
// Install it once, on the main thread, before any model is created.
class ScopedMainExecutor {
public:
    explicit ScopedMainExecutor(boost::asio::any_io_executor executor);
    ~ScopedMainExecutor();
    ScopedMainExecutor(const ScopedMainExecutor&) = delete;
    ScopedMainExecutor& operator=(const ScopedMainExecutor&) = delete;

private:
    boost::asio::any_io_executor previous_;
};

} // namespace dorvane::async
