#include "Sorinex/engine/EngineConfig.h"

#include "Platform/log/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sorinex::engine {
namespace {

std::string_view trim(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isValidUtf8WithoutControls(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
        if (extra == 4 || extra > text.size() - i - 1)
            return false;
        if (extra == 0 && (c < 0x20 || c == 0x7F))
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

template <typename T>
std::optional<T> number(std::string_view text)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

const dorvane::log::Logger& configLog()
{
    static const dorvane::log::Logger logger("dev.qelvo.Sorinex", "config");
    return logger;
}

} // namespace

std::unique_ptr<EngineConfig> EngineConfig::create()
{
    return std::unique_ptr<EngineConfig>(new EngineConfig());
}

std::unique_ptr<EngineConfig> EngineConfig::clone() const
{
    return std::unique_ptr<EngineConfig>(new EngineConfig(*this));
}

std::filesystem::path EngineConfig::defaultFilePath()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "sorinex" / "config";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return std::filesystem::path(home) / ".config" / "sorinex" / "config";
}

void EngineConfig::loadDefaultFiles()
{
    auto path = defaultFilePath();
    if (!path.empty())
        loadFile(path);
}

void EngineConfig::loadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    loadText(text.str(), path.string());
}

void EngineConfig::loadText(std::string_view text, std::string_view origin)
{
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        auto equals = line.find('=');
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = equals == std::string_view::npos ? std::string_view{} : trim(line.substr(equals + 1));
        if (equals != std::string_view::npos && apply(key, value))
            continue;
        std::string note = std::string(origin) + ":" + std::to_string(lineNumber) + ": ignored setting \"" +
            std::string(key) + "\"";
        configLog().error(note);
        diagnostics_.push_back(std::move(note));
    }
}

bool EngineConfig::apply(std::string_view key, std::string_view value)
{
    auto color = [&](std::optional<Rgb>& slot) {
        auto parsed = parseColor(value);
        if (parsed)
            slot = parsed;
        return parsed.has_value();
    };
    if (key == "font-family")
        return setFontFamily(value);
    if (key == "font-size") {
        auto size = number<double>(value);
        if (!size || !(*size > 0))
            return false;
        fontSize_ = *size;
        fileSetsFontSize_ = true;
        return true;
    }
    if (key == "foreground")
        return color(foreground_);
    if (key == "background")
        return color(background_);
    if (key == "cursor-color")
        return color(cursorColor_);
    if (key == "selection-background")
        return color(selectionBackground_);
    if (key == "selection-foreground")
        return color(selectionForeground_);
    if (key == "palette") {
        auto equals = value.find('=');
        if (equals == std::string_view::npos)
            return false;
        auto index = number<int>(trim(value.substr(0, equals)));
        auto parsed = parseColor(trim(value.substr(equals + 1)));
        if (!index || *index < 0 || *index > 255 || !parsed)
            return false;
        palette_[std::size_t(*index)] = parsed;
        return true;
    }
    if (key == "scrollback-limit") {
        auto limit = number<std::size_t>(value);
        if (!limit)
            return false;
        scrollbackLimitBytes_ = *limit;
        return true;
    }
    return false;
}

void EngineConfig::finalize()
{
    setFontSize(fontSize_);
    finalized_ = true;
}

void EngineConfig::setFontSize(double size)
{
    fontSize_ = size > 1 ? std::min(size, 255.0) : 1.0;
}

bool EngineConfig::setFontFamily(std::string_view name)
{
    name = trim(name);
    if (name.empty() || !isValidUtf8WithoutControls(name))
        return false;
    fontFamily_ = std::string(name);
    return true;
}

} // namespace sorinex::engine
