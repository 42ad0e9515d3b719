#include "tests/support/ProtobufReview.h"

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace kubetest {
namespace {

// The length-delimited fields of one message by number (the last occurrence wins); other wire
// types are skipped. Nullopt when the bytes are not a well-formed message.
std::optional<std::map<int, std::string_view>> fields(std::string_view bytes) {
    std::map<int, std::string_view> out;
    std::size_t at = 0;
    auto varint = [&](std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= bytes.size()) return false;
            auto byte = static_cast<unsigned char>(bytes[at++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    };
    while (at < bytes.size()) {
        std::uint64_t key = 0;
        if (!varint(key)) return std::nullopt;
        int number = static_cast<int>(key >> 3);
        switch (key & 7) {
        case 0: {
            std::uint64_t ignored;
            if (!varint(ignored)) return std::nullopt;
            break;
        }
        case 1:
            if (at + 8 > bytes.size()) return std::nullopt;
            at += 8;
            break;
        case 2: {
            std::uint64_t length = 0;
            if (!varint(length) || length > bytes.size() - at) return std::nullopt;
            out[number] = bytes.substr(at, length);
            at += length;
            break;
        }
        case 5:
            if (at + 4 > bytes.size()) return std::nullopt;
            at += 4;
            break;
        default: return std::nullopt;
        }
    }
    return out;
}

void copyText(const std::map<int, std::string_view>& from, int number, boost::json::object& to, const char* name) {
    auto found = from.find(number);
    if (found != from.end() && !found->second.empty()) to[name] = std::string(found->second);
}

}  // namespace

std::optional<boost::json::object> reviewSpecFromProtobuf(std::string_view bytes, bool rulesReview) {
    static constexpr std::string_view magic("k8s\0", 4);
    if (bytes.substr(0, 4) != magic) return std::nullopt;
    auto envelope = fields(bytes.substr(4));
    if (!envelope || !envelope->count(2)) return std::nullopt;
    auto review = fields(envelope->at(2));
    if (!review) return std::nullopt;
    boost::json::object spec;
    auto specBytes = review->find(2);
    if (specBytes == review->end()) return spec;
    auto specFields = fields(specBytes->second);
    if (!specFields) return std::nullopt;
    if (rulesReview) {
        copyText(*specFields, 1, spec, "namespace");
        return spec;
    }
    if (auto resource = specFields->find(1); resource != specFields->end()) {
        auto attributes = fields(resource->second);
        if (!attributes) return std::nullopt;
        boost::json::object out;
        copyText(*attributes, 1, out, "namespace");
        copyText(*attributes, 2, out, "verb");
        copyText(*attributes, 3, out, "group");
        copyText(*attributes, 4, out, "version");
        copyText(*attributes, 5, out, "resource");
        copyText(*attributes, 6, out, "subresource");
        copyText(*attributes, 7, out, "name");
        spec["resourceAttributes"] = out;
    } else if (auto nonResource = specFields->find(2); nonResource != specFields->end()) {
        auto attributes = fields(nonResource->second);
        if (!attributes) return std::nullopt;
        boost::json::object out;
        copyText(*attributes, 1, out, "path");
        copyText(*attributes, 2, out, "verb");
        spec["nonResourceAttributes"] = out;
    }
    return spec;
}

}  // namespace kubetest
