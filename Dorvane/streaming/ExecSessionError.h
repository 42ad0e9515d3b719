// Why an exec session could not be made from an upgraded connection.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace dorvane::streaming {

class ExecError : public std::runtime_error {
public:
    enum class Kind { unsupportedSubprotocol };

    // `negotiated` is what the server chose, none when it chose nothing.
    static ExecError unsupportedSubprotocol(std::optional<std::string> negotiated);

    Kind kind() const { return kind_; }
    const std::optional<std::string>& negotiated() const { return negotiated_; }
    std::string description() const { return what(); }

private:
    ExecError(Kind kind, std::optional<std::string> negotiated, const std::string& description);

    Kind kind_;
    std::optional<std::string> negotiated_;
};

} // namespace dorvane::streaming
