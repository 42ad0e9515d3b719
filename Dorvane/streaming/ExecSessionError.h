// Why an exec session could not be made from an upgraded connection, or why its connection was cut.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace dorvane::streaming {

class ExecError : public std::runtime_error {
public:
    enum class Kind { unsupportedSubprotocol, statusTooLarge };

    // `negotiated` is what the server chose, none when it chose nothing.
    static ExecError unsupportedSubprotocol(std::optional<std::string> negotiated);
    // The server sent more than `limit` bytes on the status channel.
    static ExecError statusTooLarge(std::size_t limit);

    Kind kind() const { return kind_; }
    const std::optional<std::string>& negotiated() const { return negotiated_; }
    std::string description() const { return what(); }

private:
    ExecError(Kind kind, std::optional<std::string> negotiated, const std::string& description);

    Kind kind_;
    std::optional<std::string> negotiated_;
};

} // namespace dorvane::streaming
