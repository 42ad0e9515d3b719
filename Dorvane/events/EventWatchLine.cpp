#include "Dorvane/events/EventWatchLine.h"

#include "Dorvane/client/JSONDecoding.h"

#include <charconv>
#include <cmath>
#include <exception>

namespace dorvane::events {
namespace {

using namespace client::json;

// The JSON tree's number conversion: numbers as they are, booleans as 1 and 0, a decimal string
// parsed; then only whole numbers from 0 below 2^64.
std::optional<std::uint64_t> statusCodeOf(const boost::json::value& code)
{
    if (code.is_uint64())
        return code.get_uint64();
    if (code.is_int64())
        return code.get_int64() >= 0 ? std::optional<std::uint64_t>(std::uint64_t(code.get_int64())) : std::nullopt;
    if (code.is_bool())
        return code.get_bool() ? 1 : 0;
    double number = 0;
    if (code.is_double()) {
        number = code.get_double();
    } else if (code.is_string()) {
        const auto& text = code.get_string();
        const auto* end = text.data() + text.size();
        auto parsed = std::from_chars(text.data(), end, number);
        if (parsed.ec != std::errc() || parsed.ptr != end)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number < 0 || number >= 18446744073709551616.0 || std::floor(number) != number)
        return std::nullopt;
    return std::uint64_t(number);
}

} // namespace

EventWatchLine EventWatchLine::decode(std::string_view text)
{
    const auto document = parseDocument(text);
    const CodingPath root;
    const auto& object = asObject(document, root);
    EventWatchLine line;
    line.type = requiredString(object, "type", root);
    if (line.type == "ERROR") {
        const auto& status = present(object, "object", root);
        if (const auto* fields = status.if_object(); fields && fields->contains("code"))
            line.statusCode = statusCodeOf(fields->at("code"));
        return line;
    }
    if (line.type != "ADDED" && line.type != "MODIFIED" && line.type != "DELETED")
        return line;
    const auto& value = present(object, "object", root);
    try {
        line.event = std::make_shared<const FirehoseEvent>(FirehoseEvent::fromJSON(value, CodingPath(root, "object")));
    } catch (const std::exception& error) {
        line.skipError = error.what();
    }
    return line;
}

} // namespace dorvane::events
