// One request to the client's API server: method, origin-form target and headers.
#pragma once

// Boost 1.81's string_view (under beast's verb) streams without including <ostream> itself.
#include <ostream>

#include <boost/beast/http/verb.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::client {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    boost::beast::http::verb method = boost::beast::http::verb::get;
    std::string target; // the path (with the server's prefix) and the query
    HeaderList headers;
    std::optional<std::string> body;

    // The first header of that name (matched without regard to case), or none.
    const std::string* header(std::string_view name) const;
    void setHeader(std::string name, std::string value);
};

// The first value of `name` in `headers`, matched without regard to case.
const std::string* findHeader(const HeaderList& headers, std::string_view name);

// Whether `value` may be sent as an HTTP field value: no control character but horizontal tab
// (RFC 9110, 5.5), so neither a CR nor an LF that would end the field.
bool isFieldValue(std::string_view value);

} // namespace dorvane::client
