#include "tests/support/protobuf/WireReader.h"

#include <cstring>
#include <string>

namespace kubetest::protobuf {

std::uint64_t WireReader::varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at_ >= message_.size()) throw WireError("truncated varint at byte " + std::to_string(at_));
        auto byte = static_cast<unsigned char>(message_[at_++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
    throw WireError("varint longer than ten bytes at byte " + std::to_string(at_));
}

std::optional<WireField> WireReader::next() {
    if (at_ >= message_.size()) return std::nullopt;
    std::size_t start = at_;
    std::uint64_t key = varint();
    WireField field;
    field.number = static_cast<int>(key >> 3);
    if (field.number <= 0 || key >> 3 > 0x1FFFFFFF) throw WireError("invalid field number at byte " + std::to_string(start));
    auto fixed = [&](std::size_t width) {
        if (message_.size() - at_ < width) throw WireError("truncated fixed-width field " + std::to_string(field.number));
        std::uint64_t value = 0;
        // The wire order is little-endian, as is every machine this server runs on.
        std::memcpy(&value, message_.data() + at_, width);
        at_ += width;
        return value;
    };
    switch (key & 7) {
    case 0:
        field.type = WireType::varint;
        field.value = varint();
        return field;
    case 1:
        field.type = WireType::fixed64;
        field.value = fixed(8);
        return field;
    case 2: {
        field.type = WireType::lengthDelimited;
        std::uint64_t length = varint();
        if (length > message_.size() - at_)
            throw WireError("field " + std::to_string(field.number) + " runs past the end of the message");
        field.bytes = message_.substr(at_, length);
        at_ += length;
        return field;
    }
    case 5:
        field.type = WireType::fixed32;
        field.value = fixed(4);
        return field;
    default:
        throw WireError("unsupported wire type " + std::to_string(key & 7) + " for field " + std::to_string(field.number));
    }
}

}  // namespace kubetest::protobuf
