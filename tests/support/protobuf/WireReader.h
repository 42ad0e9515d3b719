// Reads the fields of one protocol buffers message, in the order they were written.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kubetest::protobuf {

class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class WireType { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };

struct WireField {
    int number = 0;
    WireType type = WireType::varint;
    std::uint64_t value = 0;     // a varint or a fixed-width value
    std::string_view bytes;      // a length-delimited value (points into the message)
};

class WireReader {
public:
    explicit WireReader(std::string_view message) : message_(message) {}

    // The next field, or nullopt after the last; throws WireError on a truncated or malformed message.
    std::optional<WireField> next();

private:
    std::uint64_t varint();

    std::string_view message_;
    std::size_t at_ = 0;
};

}  // namespace kubetest::protobuf
