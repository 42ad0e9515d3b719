// The core's UTF-8 text as Qt draws it.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::components::ui {

inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Without this exact match, a std::string would convert equally well to the string_view and the
// optional overload, and the call would be ambiguous.
inline QString qs(const std::string& text)
{
    return qs(std::string_view(text));
}

// No value stays no value, distinct from empty text.
inline std::optional<QString> qs(const std::optional<std::string>& text)
{
    return text ? std::optional<QString>(qs(*text)) : std::nullopt;
}

} // namespace dorvane::components::ui
