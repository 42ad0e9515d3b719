#include "Platform/x509/PemBlocks.h"

#include "Platform/kube/Base64.h"

#include <optional>

namespace dorvane::x509 {
namespace {

constexpr std::string_view beginMarker = "-----BEGIN ";
constexpr std::string_view dashes = "-----";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Standard Base64 with the white space taken out; none for anything else or a length that is not
// a multiple of four.
std::optional<std::vector<std::uint8_t>> bodyBytes(std::string_view body)
{
    std::string compact;
    compact.reserve(body.size());
    for (char c : body)
        if (!isSpace(c))
            compact += c;
    if (compact.empty() || compact.size() % 4 != 0)
        return std::nullopt;
    auto decoded = kube::decodeBase64(compact);
    if (!decoded || decoded->empty())
        return std::nullopt;
    return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

} // namespace

PemText readPemBlocks(std::string_view text)
{
    PemText result;
    std::size_t cursor = 0;
    while ((cursor = text.find(beginMarker, cursor)) != std::string_view::npos) {
        const std::size_t labelStart = cursor + beginMarker.size();
        const std::size_t labelEnd = text.find(dashes, labelStart);
        const std::size_t lineEnd = text.find('\n', labelStart);
        cursor = labelStart;
        if (labelEnd == std::string_view::npos || (lineEnd != std::string_view::npos && labelEnd > lineEnd)) {
            ++result.brokenBlocks;
            continue;
        }
        const std::string label(text.substr(labelStart, labelEnd - labelStart));
        const std::size_t bodyStart = labelEnd + dashes.size();
        const std::string endLine = "-----END " + label + "-----";
        const std::size_t end = text.find(endLine, bodyStart);
        const std::size_t nextBegin = text.find(beginMarker, bodyStart);
        if (end == std::string_view::npos || (nextBegin != std::string_view::npos && nextBegin < end)) {
            ++result.brokenBlocks;
            continue;
        }
        auto bytes = bodyBytes(text.substr(bodyStart, end - bodyStart));
        cursor = end + endLine.size();
        if (!bytes) {
            ++result.brokenBlocks;
            continue;
        }
        result.blocks.push_back({label, std::move(*bytes)});
    }
    return result;
}

} // namespace dorvane::x509
