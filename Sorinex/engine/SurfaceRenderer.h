// How a surface draws: the engine walks its visible cells and hands styled runs to the host's
// renderer, which owns fonts and pixels.
#pragma once

#include "Sorinex/engine/Rgb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorinex::engine {

struct CellMetrics {
    int cellWidth = 0;   // device pixels
    int cellHeight = 0;  // device pixels
    int baseline = 0;    // from the top of the cell
};

// What a surface's font is: the host measures it.
struct FontRequest {
    std::string family; // empty: the host's monospace default
    double size = 13;    // points
    double scale = 1;    // device pixels per point
};

class FontMetricsSource {
public:
    virtual ~FontMetricsSource() = default;
    virtual CellMetrics measure(const FontRequest& font) = 0;
};

struct TextStyle {
    Rgb foreground;
    Rgb background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Cells of one row that share a style; `cells[i]` is the UTF-8 of the cell at column + its
// offset (empty for a blank cell or the right half of a wide glyph).
struct TextRun {
    int row = 0;
    int column = 0;
    TextStyle style;
    std::vector<std::string> cells;
    std::vector<std::uint8_t> widths;
};

enum class CursorShape { block, underline, bar };

struct CursorFrame {
    bool visible = false;
    int row = 0;
    int column = 0;
    CursorShape shape = CursorShape::block;
    bool focused = false;
    Rgb color;
    std::string cellText;
    Rgb textColor;
};

struct FrameInfo {
    int columns = 0;
    int rows = 0;
    CellMetrics metrics;
    FontRequest font;
    Rgb background;
};

class SurfaceRenderer {
public:
    virtual ~SurfaceRenderer() = default;
    virtual void beginFrame(const FrameInfo& frame) = 0;
    virtual void drawRun(const TextRun& run) = 0;
    virtual void drawCursor(const CursorFrame& cursor) = 0;
    virtual void endFrame() = 0;
};

} // namespace sorinex::engine
