// A field selector put together from terms, each value escaped as the API server reads it, so that a
// value holding ",", "=" or "!" stays one value and never becomes another term.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::client {

class FieldSelector {
public:
    /// Adds "<field>=<value>"; `field` is the program's own text.
    FieldSelector& equals(std::string_view field, std::string_view value);
    /// Adds "<field>!=<value>".
    FieldSelector& notEquals(std::string_view field, std::string_view value);

    const std::string& text() const { return text_; }

    /// "\" , "=" and "," behind a backslash, as the server's selector parser undoes it.
    static std::string escapeValue(std::string_view value);

private:
    void add(std::string_view field, std::string_view op, std::string_view value);

    std::string text_;
};

} // namespace dorvane::client
