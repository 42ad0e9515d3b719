#include "Sorinex/SorinexPasteText.h"

namespace sorinex {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> localFilePath(std::string_view url)
{
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != scheme[i])
            return std::nullopt;
    }
    url.remove_prefix(scheme.size());
    auto slash = url.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    auto host = url.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    url.remove_prefix(slash);
    url = url.substr(0, url.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            int high = hexDigit(url[i + 1]), low = hexDigit(url[i + 2]);
            if (high >= 0 && low >= 0) {
                char decoded = char(high * 16 + low);
                // A NUL cannot be part of a path.
                if (decoded == '\0')
                    return std::nullopt;
                path += decoded;
                i += 2;
                continue;
            }
        }
        path += url[i];
    }
    return path;
}

std::string shellQuoted(std::string_view path)
{
    auto safe = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    bool plain = !path.empty();
    for (char c : path)
        plain = plain && safe(c);
    if (plain)
        return std::string(path);
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::optional<std::string> pasteText(const std::vector<std::string>& urls, const std::optional<std::string>& plainText)
{
    if (urls.empty())
        return plainText;
    std::string text;
    for (const auto& url : urls) {
        if (!text.empty())
            text += ' ';
        auto path = localFilePath(url);
        text += path ? shellQuoted(*path) : url;
    }
    return text;
}

} // namespace sorinex
