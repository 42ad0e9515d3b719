// Reads the lines of one streamed response on demand (the pod log panes pull one line at a time).
//
// A line ends at LF only (a CR stays in the line); an empty line is the empty text; a last line
// without LF is still a line; a line longer than the limit fails with lineTooLarge. After the end or
// any failure, every further call returns none. One consumer at a time.
#pragma once

#include "Dorvane/client/BoundedLineBuffer.h"
#include "Dorvane/client/StreamingResponse.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::client {

class StreamDiagnostics;

class PullLogLines {
public:
    using Open = std::function<boost::asio::awaitable<StreamingResponse>()>;

    // Nothing is sent until the first nextLine.
    PullLogLines(Open open, std::shared_ptr<StreamDiagnostics> diagnostics, std::int64_t lineBytes);

    // The next line, or none at the end of the body. Fails with what `open` or the body fails with,
    // lineTooLarge, or cancellation (which wins over any other failure).
    boost::asio::awaitable<std::optional<std::string>> nextLine();

    bool finished() const { return finished_; }

private:
    // Counts the line and decodes it as UTF-8, invalid bytes replaced.
    std::string emitLine(const std::string& bytes);
    void finish();

    Open open_;
    std::shared_ptr<StreamDiagnostics> diagnostics_;
    StreamingResponse response_;
    std::string chunk_;
    std::size_t chunkOffset_ = 0;
    BoundedLineBuffer line_;
    bool finished_ = false;
    bool reading_ = false;
};

} // namespace dorvane::client
