// One terminal: libvterm's parser and screen, our scrollback and colour commands, key, mouse
// and paste encoding, the user's selection and copy, and drawing through the host's renderer. Host-managed I/O: the process's
// output comes in through feedOutput(), and what the terminal produces leaves through the app's
// write callback. Main thread only.
#pragma once

#include "Sorinex/engine/DynamicColors.h"
#include "Sorinex/engine/EngineConfig.h"
#include "Sorinex/engine/GridLines.h"
#include "Sorinex/engine/HostCallbacks.h"
#include "Sorinex/engine/Input.h"
#include "Sorinex/engine/LineWraps.h"
#include "Sorinex/engine/Scrollback.h"
#include "Sorinex/engine/Selection.h"
#include "Sorinex/engine/SurfaceRenderer.h"

#include <vterm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace sorinex::engine {

class EngineApp;

struct SurfaceConfig {
    void* userdata = nullptr;
    double scaleFactor = 1;
    // 0 keeps the configuration's size.
    float fontSize = 0;
    std::shared_ptr<FontMetricsSource> fontMetrics;
};

struct SurfaceSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint32_t widthPixels = 0;
    std::uint32_t heightPixels = 0;
    std::uint32_t cellWidthPixels = 0;
    std::uint32_t cellHeightPixels = 0;
};

struct TextPoint {
    int column = 0;
    int row = 0;
};

class EngineSurface : private GridLines {
public:
    // "surface new": none without an app.
    static std::unique_ptr<EngineSurface> create(EngineApp* app, const SurfaceConfig& config);
    ~EngineSurface() override;
    EngineSurface(const EngineSurface&) = delete;
    EngineSurface& operator=(const EngineSurface&) = delete;

    void* userdata() const { return userdata_; }

    void setFocus(bool focused);
    void setContentScale(double x, double y);
    void setSize(std::uint32_t widthPixels, std::uint32_t heightPixels);
    void setColorScheme(ColorScheme scheme);
    void updateConfig(const EngineConfig& config);
    // Marks the surface for redrawing; needsDraw() tells the host.
    void refresh() { dirty_ = true; }
    bool needsDraw() const { return dirty_; }
    void draw(SurfaceRenderer& renderer);
    SurfaceSize size() const;

    // The viewport's text from `from` to `to`, both included, in reading order; rows end in
    // "\n" between them, trailing blanks dropped. None when the points lie outside.
    std::optional<std::string> readText(TextPoint from, TextPoint to) const;

    bool key(const KeyEvent& event);
    // A button at the last mouse position. The program gets it while it asks for mouse events
    // and Shift is not held; otherwise the left button selects (a second click of a series by
    // words, a third by lines; with Shift, and no program asking, it extends the selection) and
    // the middle button pastes the selection clipboard.
    void mouseButton(MouseState state, MouseButton button, std::uint32_t mods, int clickCount = 1);
    // Points from the top left of the surface.
    void mousePosition(double x, double y, std::uint32_t mods);
    void mouseScroll(double dx, double dy, std::uint32_t scrollMods);
    // Whether mouse events with these modifiers go to the program rather than to the selection.
    bool reportsMouse(std::uint32_t mods) const;

    // "reset_font_size", "set_font_size:<points>", "paste_from_clipboard", "paste_from_selection",
    // "copy_to_clipboard" and "select_all"; false for others and for what there is nothing to do.
    bool performBindingAction(std::string_view action);
    void completeClipboardRequest(const std::string& text, ClipboardRequestId request, bool confirmed);

    void feedOutput(std::string_view bytes);

    // The selected text, none when nothing is selected; whether a viewport cell is selected.
    bool hasSelection() const { return !selection_.isEmpty(); }
    std::optional<std::string> selectedText() const;
    bool isSelected(TextPoint cell) const;

    // State a host or a test may look at.
    bool isAlternateScreen() const { return altScreen_; }
    bool isBracketedPasteEnabled();
    const std::string& title() const { return title_; }
    std::size_t scrollbackLines() const { return scrollback_.lineCount(); }
    std::size_t scrollbackBytes() const { return scrollback_.bytes(); }
    std::size_t viewportOffset() const { return viewportOffset_; }
    // Lines of plain floods laid out without libvterm's scrolling.
    std::uint64_t shortcutLines() const { return shortcutLines_; }
    const EngineConfig& config() const { return *config_; }
    ColorScheme colorScheme() const { return colorScheme_; }
    Rgb foregroundColor() const;
    Rgb backgroundColor() const;
    Rgb cursorColor() const;
    Rgb paletteColor(int index) const;
    std::optional<Rgb> selectionBackground() const;
    std::optional<Rgb> selectionForeground() const;

    // Called by the app when it goes first.
    void appGone() { app_ = nullptr; }

private:
    EngineSurface(EngineApp* app, const SurfaceConfig& config);

    static void onOutput(const char* bytes, std::size_t length, void* user);
    static int onMoveCursor(VTermPos position, VTermPos old, int visible, void* user);
    static int onTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onBell(void* user);
    static int onPushLine(int columns, const VTermScreenCell* cells, void* user);
    static int onPopLine(int columns, VTermScreenCell* cells, void* user);
    static int onOsc(const char* command, std::size_t length, void* user);
    static int onDamage(VTermRect rect, void* user);
    static int onMoveRect(VTermRect dest, VTermRect src, void* user);
    static int onResize(int rows, int columns, void* user);

    // The text the selection reads: the scrollback's lines, then the screen's rows.
    std::int64_t firstLine() const override;
    std::int64_t endLine() const override;
    int columns() const override { return columns_; }
    bool readLine(std::int64_t line, std::vector<VTermScreenCell>& cells) const override;
    std::int64_t screenTopLine() const;
    std::int64_t viewportTopLine() const;
    PointerCell pointerCell(double x, double y) const;
    void pushLine(int columns, const VTermScreenCell* cells, bool continued);
    void clearSelection();
    bool copySelection(ClipboardKind kind);
    bool requestPaste(ClipboardKind kind);

    void flushOutput();
    bool feedPlainFlood(std::string_view bytes);
    bool scrollsLikeAPlainScreen();
    void watchAnsiModes(std::string_view bytes);
    std::string probe(std::string_view query);
    void remeasure();
    void applyGrid();
    void setFontSize(double size);
    void paste(const std::string& text);
    void sendControlled(std::uint32_t codepoint, std::uint32_t mods);
    Rgb resolve(const VTermColor& color, bool foreground) const;
    void rowCells(int viewportRow, std::vector<VTermScreenCell>& cells) const;

    EngineApp* app_;
    void* userdata_;
    std::unique_ptr<EngineConfig> config_;
    std::shared_ptr<FontMetricsSource> fontMetrics_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    Scrollback scrollback_;
    DynamicColors dynamicColors_;
    std::string output_;

    double scale_ = 1;
    double fontSize_ = EngineConfig::defaultFontSize;
    bool fontSizeFromSurface_ = false;
    CellMetrics metrics_;
    std::uint32_t widthPixels_ = 0;
    std::uint32_t heightPixels_ = 0;
    int columns_ = 80;
    int rows_ = 24;
    LineWraps wraps_{rows_, columns_};
    Selection selection_;
    // The left button is down on a selection it began.
    bool selecting_ = false;
    bool resizing_ = false;
    double mouseX_ = 0;
    double mouseY_ = 0;

    ColorScheme colorScheme_ = ColorScheme::dark;
    bool focused_ = false;
    bool dirty_ = true;
    VTermPos cursor_{0, 0};
    bool cursorVisible_ = true;
    CursorShape cursorShape_ = CursorShape::block;
    bool altScreen_ = false;
    bool reverseVideo_ = false;
    int mouseMode_ = VTERM_PROP_MOUSE_NONE;
    std::string title_;
    std::size_t viewportOffset_ = 0;
    double scrollRemainder_ = 0;
    VTermPos mouseCell_{0, 0};

    // Plain-text floods skip libvterm's per-line scrolling of the whole screen (see feedPlainFlood).
    int skipPushes_ = 0;
    std::uint64_t shortcutLines_ = 0;
    bool ansiModesTouched_ = false;
    enum class ScanState { ground, escape, csi } scanState_ = ScanState::ground;
    std::string scanParameters_;

    std::set<ClipboardRequestId> pendingClipboard_;
    ClipboardRequestId nextClipboardRequest_ = 1;
};

} // namespace sorinex::engine
