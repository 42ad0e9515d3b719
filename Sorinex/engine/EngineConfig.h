// The engine's configuration: fonts, colours and scrollback, read from the user's own small
// "key = value" file and adjusted by the host (font overrides per appearance).
#pragma once

#include "Sorinex/engine/Rgb.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorinex::engine {

class EngineConfig {
public:
    static constexpr double defaultFontSize = 13;
    static constexpr std::size_t defaultScrollbackLimitBytes = 10'000'000;

    // "config new": the built-in defaults, not finalised.
    static std::unique_ptr<EngineConfig> create();
    // "config clone": an independent copy, finalised or not as the original is.
    std::unique_ptr<EngineConfig> clone() const;

    // "config load default files": $XDG_CONFIG_HOME/sorinex/config, else ~/.config/sorinex/config.
    // A missing file is no error; bad lines are skipped and listed in diagnostics().
    void loadDefaultFiles();
    void loadFile(const std::filesystem::path& path);
    void loadText(std::string_view text, std::string_view origin);
    static std::filesystem::path defaultFilePath();

    // "config finalize": clamps what the file may have left out of range.
    void finalize();
    bool isFinalized() const { return finalized_; }

    // "config set font size": clamped to 1...255.
    void setFontSize(double size);
    // "config set font family": refused when blank or holding control characters or bad UTF-8.
    bool setFontFamily(std::string_view name);

    double fontSize() const { return fontSize_; }
    // Whether a loaded file set "font-size"; otherwise the size is the host's or the built-in one.
    bool fileSetsFontSize() const { return fileSetsFontSize_; }
    const std::string& fontFamily() const { return fontFamily_; }
    const std::optional<Rgb>& foreground() const { return foreground_; }
    const std::optional<Rgb>& background() const { return background_; }
    const std::optional<Rgb>& cursorColor() const { return cursorColor_; }
    const std::optional<Rgb>& selectionBackground() const { return selectionBackground_; }
    const std::optional<Rgb>& selectionForeground() const { return selectionForeground_; }
    const std::optional<Rgb>& paletteEntry(int index) const { return palette_[std::size_t(index)]; }
    std::size_t scrollbackLimitBytes() const { return scrollbackLimitBytes_; }

    // One line per setting the loader skipped, with its file and line number.
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }

private:
    EngineConfig() = default;
    EngineConfig(const EngineConfig&) = default;
    bool apply(std::string_view key, std::string_view value);

    double fontSize_ = defaultFontSize;
    bool fileSetsFontSize_ = false;
    std::string fontFamily_;
    std::optional<Rgb> foreground_;
    std::optional<Rgb> background_;
    std::optional<Rgb> cursorColor_;
    std::optional<Rgb> selectionBackground_;
    std::optional<Rgb> selectionForeground_;
    std::array<std::optional<Rgb>, 256> palette_{};
    std::size_t scrollbackLimitBytes_ = defaultScrollbackLimitBytes;
    std::vector<std::string> diagnostics_;
    bool finalized_ = false;
};

} // namespace sorinex::engine
