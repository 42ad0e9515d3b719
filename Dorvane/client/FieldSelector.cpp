#include "Dorvane/client/FieldSelector.h"

namespace dorvane::client {

FieldSelector& FieldSelector::equals(std::string_view field, std::string_view value)
{
    add(field, "=", value);
    return *this;
}

FieldSelector& FieldSelector::notEquals(std::string_view field, std::string_view value)
{
    add(field, "!=", value);
    return *this;
}

std::string FieldSelector::escapeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\' || c == ',' || c == '=')
            out += '\\';
        out += c;
    }
    return out;
}

void FieldSelector::add(std::string_view field, std::string_view op, std::string_view value)
{
    if (!text_.empty())
        text_ += ',';
    text_ += field;
    text_ += op;
    text_ += escapeValue(value);
}

} // namespace dorvane::client
