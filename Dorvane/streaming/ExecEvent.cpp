/*
 * Turns the JSON status gathered from an exec connection into an outcome, and an outcome into a
 * short text. The bytes are parsed, then the members that matter are type-checked as a whole, and
 * only then are values picked out, so the later lookups can rely on the shapes. Empty, malformed
 * or wrongly typed input gives the default outcome: no success, no code, no message.
 */
#include "Dorvane/streaming/ExecEvent.h"

#include "Platform/json/JsonParseOptions.h"

#include <boost/json/parse.hpp>

#include <charconv>

namespace dorvane::streaming {

namespace json = boost::json;

namespace {

// A member that is present and a string; anything else counts as absent.
std::optional<std::string> text(const json::object& object, std::string_view key)
{
    const auto* value = object.if_contains(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string(value->as_string());
}

// An optional sign, then decimal digits only, in the 64-bit range.
std::optional<std::int64_t> decimal(std::string_view text)
{
    // std::from_chars takes a leading minus but no plus, so the plus is stripped here. The digit
    // check below then refuses "+-5", which would otherwise read as -5.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && (text.front() < '0' || text.front() > '9')))
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses as 12 but stops before the end, while
    // 9223372036854775808 is all digits but out of range.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The keys that are read are each optional; a present key of the wrong type fails decoding.
bool wellTyped(const json::object& status)
{
    // An explicit null passes here, and text() later treats it as absent.
    for (const char* key : {"status", "message", "reason"})
        if (const auto* value = status.if_contains(key); value && !value->is_string() && !value->is_null())
            return false;
    const auto* details = status.if_contains("details");
    if (!details || details->is_null())
        return true;
    if (!details->is_object())
        return false;
    const auto* causes = details->as_object().if_contains("causes");
    if (!causes || causes->is_null())
        return true;
    if (!causes->is_array())
        return false;
    for (const auto& cause : causes->as_array()) {
        if (!cause.is_object())
            return false;
        for (const char* key : {"reason", "message"})
            if (const auto* value = cause.as_object().if_contains(key); value && !value->is_string() && !value->is_null())
                return false;
    }
    return true;
}

} // namespace

std::string ExecExitStatus::description() const
{
    if (success)
        return "exit 0";
    // A code hides the message: code 137 with any message gives "exit 137".
    if (code)
        return "exit " + std::to_string(*code);
    if (message)
        return *message;
    return "connection closed without exit status";
}

ExecExitStatus execExitStatusOf(std::string_view statusBytes)
{
    if (statusBytes.empty())
        return {};
    boost::system::error_code ec;
    auto document = json::parse(statusBytes, ec, {}, jsonParseOptions());
    // Syntax errors arrive in ec instead of being thrown, and end like a wrong shape.
    if (ec || !document.is_object() || !wellTyped(document.as_object()))
        return {};
    const auto& status = document.as_object();
    if (text(status, "status") == "Success")
        return {true, 0, std::nullopt};
    const auto message = text(status, "message");
    const json::array* causes = nullptr;
    if (const auto* details = status.if_contains("details"); details && details->is_object())
        if (const auto* list = details->as_object().if_contains("causes"); list && list->is_array())
            causes = &list->as_array();
    if (text(status, "reason") == "NonZeroExitCode" && causes && !causes->empty()) {
        for (const auto& cause : *causes) {
            // as_object cannot throw here, since wellTyped refused any cause that is not an
            // object.
            if (text(cause.as_object(), "reason") != "ExitCode")
                continue;
            const auto codeText = text(cause.as_object(), "message");
            if (auto code = codeText ? decimal(*codeText) : std::nullopt)
                return {false, code, message};
            // The first ExitCode cause decides. If its message is "abc" or missing, the outcome
            // has no code, and later causes are not tried.
            return {false, std::nullopt, message};
        }
    }
    return {false, std::nullopt, message};
}

} // namespace dorvane::streaming
