#include "Dorvane/client/StatusMessage.h"

#include "Platform/json/JsonParseOptions.h"

#include <boost/json/parse.hpp>

namespace dorvane::client {

std::optional<std::string> statusMessage(std::string_view body)
{
    namespace json = boost::json;
    boost::system::error_code ec;
    const json::value document = json::parse(body, ec, {}, jsonParseOptions());
    if (ec || !document.is_object())
        return std::nullopt;
    const json::object& status = document.as_object();
    const auto* kind = status.if_contains("kind");
    const auto* message = status.if_contains("message");
    if (!kind || !kind->is_string() || kind->as_string() != "Status" || !message || !message->is_string() ||
        message->as_string().empty())
        return std::nullopt;
    return std::string(message->as_string());
}

std::optional<std::string> refusalMessage(std::string_view text)
{
    const auto brace = text.find('{');
    if (brace == std::string_view::npos)
        return std::nullopt;
    boost::system::error_code ec;
    const auto value = boost::json::parse(text.substr(brace), ec);
    if (ec || !value.is_object())
        return std::nullopt;
    const auto* message = value.as_object().if_contains("message");
    if (!message || !message->is_string())
        return std::nullopt;
    return std::string(message->as_string());
}

} // namespace dorvane::client
