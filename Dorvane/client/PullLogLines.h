// Reads the lines of one streamed response on demand (the pod log panes pull them as they come).
//
// A line ends at LF only (a CR stays in the line); an empty line is the empty text; a last line
// without LF is still a line; a line longer than the limit fails with lineTooLarge, after the lines
// before it. After the end or any failure, every further call returns none. One consumer at a time.
#pragma once

#include "Dorvane/client/LogLineSplitter.h"
#include "Dorvane/client/StreamingResponse.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {

class StreamDiagnostics;

class PullLogLines {
public:
    using Open = std::function<boost::asio::awaitable<StreamingResponse>()>;

    // Nothing is sent until the first nextLine or nextLines.
    PullLogLines(Open open, std::shared_ptr<StreamDiagnostics> diagnostics, std::int64_t lineBytes);

    // The next line, or none at the end of the body. Fails with what `open` or the body fails with,
    // lineTooLarge, or cancellation (which wins over any other failure).
    boost::asio::awaitable<std::optional<std::string>> nextLine();
    // Every whole line received so far and not yet handed over (at least one, so it waits for the
    // next chunk when there is none); empty at the end of the body. Fails as nextLine does. A fast
    // stream is then handled a chunk at a time rather than a line at a time.
    boost::asio::awaitable<std::vector<std::string>> nextLines();

    bool finished() const { return finished_ && ready_.size() == readyNext_; }

private:
    void finish();
    void countLines(std::size_t count);

    Open open_;
    std::shared_ptr<StreamDiagnostics> diagnostics_;
    StreamingResponse response_;
    std::string chunk_;
    std::size_t chunkOffset_ = 0;
    LogLineSplitter splitter_;
    std::vector<std::string> ready_; // lines of the last batch that nextLine has not handed over yet
    std::size_t readyNext_ = 0;
    bool finished_ = false;
    bool reading_ = false;
};

} // namespace dorvane::client
