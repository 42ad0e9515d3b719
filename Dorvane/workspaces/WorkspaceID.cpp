#include "Dorvane/workspaces/WorkspaceID.h"

#include <boost/uuid/random_generator.hpp>

#include <cctype>

namespace dorvane::workspaces {

namespace {

int hexValue(char c)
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

WorkspaceID freshWorkspaceID()
{
    static thread_local boost::uuids::random_generator generate;
    return generate();
}

std::optional<WorkspaceID> parseWorkspaceID(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    WorkspaceID id{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        id.data[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

std::string workspaceIDText(const WorkspaceID& id)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t byte = 0; byte < 16; ++byte) {
        if (byte == 4 || byte == 6 || byte == 8 || byte == 10)
            text += '-';
        text += digits[id.data[byte] >> 4];
        text += digits[id.data[byte] & 0xF];
    }
    return text;
}

} // namespace dorvane::workspaces
