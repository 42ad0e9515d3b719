#include "Dorvane/workspaces/WorkspaceID.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>

#include <cctype>

namespace dorvane::workspaces {

WorkspaceID freshWorkspaceID()
{
    static thread_local boost::uuids::random_generator generate;
    return generate();
}

std::optional<WorkspaceID> parseWorkspaceID(std::string_view text)
{
    // The generator also takes braces and unhyphenated forms; the text is held to 8-4-4-4-12 first.
    if (text.size() != 36)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    }
    return boost::uuids::string_generator()(text.begin(), text.end());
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
