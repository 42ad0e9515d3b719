#include "Dorvane/client/HttpRequest.h"

#include <boost/beast/core/string.hpp>

namespace dorvane::client {

const std::string* findHeader(const HeaderList& headers, std::string_view name)
{
    for (const auto& [key, value] : headers)
        if (boost::beast::iequals(key, name))
            return &value;
    return nullptr;
}

bool isFieldValue(std::string_view value)
{
    for (const unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    return true;
}

const std::string* HttpRequest::header(std::string_view name) const { return findHeader(headers, name); }

void HttpRequest::setHeader(std::string name, std::string value)
{
    for (auto& [key, existing] : headers)
        if (boost::beast::iequals(key, name)) {
            existing = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

} // namespace dorvane::client
