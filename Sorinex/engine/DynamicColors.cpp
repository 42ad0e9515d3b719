#include "Sorinex/engine/DynamicColors.h"

#include <charconv>
#include <vector>

namespace sorinex::engine {
namespace {

std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto semicolon = text.find(';');
        parts.push_back(text.substr(0, semicolon));
        if (semicolon == std::string_view::npos)
            return parts;
        text.remove_prefix(semicolon + 1);
    }
}

std::optional<int> decimal(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

constexpr std::string_view stringTerminator = "\x1b\\";

} // namespace

std::optional<Rgb>* DynamicColors::slot(int code)
{
    switch (code) {
    case 10: return &foreground;
    case 11: return &background;
    case 12: return &cursor;
    case 17: return &selectionBackground;
    case 19: return &selectionForeground;
    default: return nullptr;
    }
}

bool DynamicColors::apply(std::string_view command, const Current& current, std::string& reply)
{
    auto parts = split(command);
    auto code = decimal(parts.front());
    if (!code)
        return false;
    if (*code == 4) {
        for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
            auto index = decimal(parts[i]);
            if (!index || *index < 0 || *index > 255)
                continue;
            if (parts[i + 1] == "?") {
                reply += "\x1b]4;" + std::to_string(*index) + ";" + x11ColorSpec(current(4, *index));
                reply += stringTerminator;
            } else if (auto color = parseColor(parts[i + 1])) {
                palette[std::size_t(*index)] = color;
            }
        }
        return true;
    }
    if (*code >= 10 && *code <= 19) {
        // Several values set the following slots in turn, as xterm does.
        int target = *code;
        for (std::size_t i = 1; i < parts.size() && target <= 19; ++i, ++target) {
            auto* stored = slot(target);
            if (!stored)
                continue;
            if (parts[i] == "?") {
                reply += "\x1b]" + std::to_string(target) + ";" + x11ColorSpec(current(target, 0));
                reply += stringTerminator;
            } else if (auto color = parseColor(parts[i])) {
                *stored = color;
            }
        }
        return true;
    }
    if (*code == 104) {
        if (parts.size() == 1) {
            palette.fill(std::nullopt);
            return true;
        }
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto index = decimal(parts[i]);
            if (index && *index >= 0 && *index <= 255)
                palette[std::size_t(*index)].reset();
        }
        return true;
    }
    if (*code >= 110 && *code <= 119) {
        if (auto* stored = slot(*code - 100))
            stored->reset();
        return true;
    }
    return false;
}

} // namespace sorinex::engine
