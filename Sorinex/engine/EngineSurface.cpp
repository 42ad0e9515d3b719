#include "Sorinex/engine/EngineSurface.h"

#include "Sorinex/engine/EngineApp.h"
#include "Sorinex/engine/Utf8.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <cmath>

namespace sorinex::engine {
namespace {

VTermModifier vtermMods(std::uint32_t mods)
{
    int m = VTERM_MOD_NONE;
    if (mods & modShift)
        m |= VTERM_MOD_SHIFT;
    if (mods & modAlt)
        m |= VTERM_MOD_ALT;
    if (mods & modControl)
        m |= VTERM_MOD_CTRL;
    return VTermModifier(m);
}

std::optional<VTermKey> vtermKey(Key key)
{
    switch (key) {
    case Key::enter: return VTERM_KEY_ENTER;
    case Key::keypadEnter: return VTERM_KEY_KP_ENTER;
    case Key::tab: return VTERM_KEY_TAB;
    case Key::backspace: return VTERM_KEY_BACKSPACE;
    case Key::escape: return VTERM_KEY_ESCAPE;
    case Key::up: return VTERM_KEY_UP;
    case Key::down: return VTERM_KEY_DOWN;
    case Key::left: return VTERM_KEY_LEFT;
    case Key::right: return VTERM_KEY_RIGHT;
    case Key::insert: return VTERM_KEY_INS;
    case Key::del: return VTERM_KEY_DEL;
    case Key::home: return VTERM_KEY_HOME;
    case Key::end: return VTERM_KEY_END;
    case Key::pageUp: return VTERM_KEY_PAGEUP;
    case Key::pageDown: return VTERM_KEY_PAGEDOWN;
    case Key::unidentified: return std::nullopt;
    default: break;
    }
    auto function = int(key) - int(Key::f1);
    if (function >= 0 && function < 12)
        return VTermKey(VTERM_KEY_FUNCTION(function + 1));
    return std::nullopt;
}

// Control combinations that have a plain byte of their own.
std::optional<char> controlByte(std::uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return char(c & 0x1F);
    if (c >= 'A' && c <= 'Z')
        return char(c & 0x1F);
    switch (c) {
    case ' ': case '@': case '2': return '\0';
    case '[': case '3': return '\x1b';
    case '\\': case '4': return '\x1c';
    case ']': case '5': return '\x1d';
    case '^': case '6': return '\x1e';
    case '_': case '7': case '-': return '\x1f';
    case '?': case '8': return '\x7f';
    default: return std::nullopt;
    }
}

bool needsConsent(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

} // namespace

std::unique_ptr<EngineSurface> EngineSurface::create(EngineApp* app, const SurfaceConfig& config)
{
    if (!app)
        return nullptr;
    return std::unique_ptr<EngineSurface>(new EngineSurface(app, config));
}

EngineSurface::EngineSurface(EngineApp* app, const SurfaceConfig& config)
    : app_(app),
      userdata_(config.userdata),
      config_(app->config().clone()),
      fontMetrics_(config.fontMetrics),
      scrollback_(config_->scrollbackLimitBytes())
{
    scale_ = config.scaleFactor > 0 ? config.scaleFactor : 1;
    fontSizeFromSurface_ = config.fontSize > 0;
    fontSize_ = fontSizeFromSurface_ ? std::clamp(double(config.fontSize), 1.0, 255.0) : config_->fontSize();

    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &EngineSurface::onOutput, this);
    state_ = vterm_obtain_state(vt_);
    screen_ = vterm_obtain_screen(vt_);

    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.movecursor = &EngineSurface::onMoveCursor;
        c.settermprop = &EngineSurface::onTermProp;
        c.bell = &EngineSurface::onBell;
        c.sb_pushline = &EngineSurface::onPushLine;
        c.sb_popline = &EngineSurface::onPopLine;
        c.damage = &EngineSurface::onDamage;
        c.moverect = &EngineSurface::onMoveRect;
        c.resize = &EngineSurface::onResize;
        return c;
    }();
    static const VTermParserCallbacks fallbacks = [] {
        VTermParserCallbacks c{};
        c.osc = &EngineSurface::onOsc;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    app_->attach(this);
    remeasure();
}

EngineSurface::~EngineSurface()
{
    if (app_)
        app_->detach(this);
    vterm_free(vt_);
}

void EngineSurface::onOutput(const char* bytes, std::size_t length, void* user)
{
    static_cast<EngineSurface*>(user)->output_.append(bytes, length);
}

int EngineSurface::onMoveCursor(VTermPos position, VTermPos, int, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    self->cursor_ = position;
    self->wraps_.moveCursor(position);
    return 1;
}

int EngineSurface::onDamage(VTermRect rect, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    self->wraps_.damage(rect);
    // Output written over selected cells ends the selection; a resize only moves them.
    if (self->resizing_ || self->selection_.isEmpty())
        return 1;
    auto top = self->screenTopLine();
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        if (self->selection_.intersects(top + row, rect.start_col, rect.end_col)) {
            self->clearSelection();
            break;
        }
    }
    return 1;
}

int EngineSurface::onMoveRect(VTermRect dest, VTermRect src, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    self->wraps_.moveRect(dest, src);
    // Scrolling the whole main screen sends its top rows into the scrollback, so every line
    // keeps its number; any other move shifts text under a selection on the screen.
    bool scrollsIntoScrollback = !self->altScreen_ && dest.start_row == 0 && dest.start_col == 0 &&
        src.start_col == 0 && dest.end_col == src.end_col && src.end_row == self->rows_;
    if (!self->resizing_ && !scrollsIntoScrollback) {
        auto top = self->screenTopLine();
        if (self->selection_.touchesLines(top, top + self->rows_))
            self->clearSelection();
    }
    return 1;
}

int EngineSurface::onResize(int rows, int columns, void* user)
{
    static_cast<EngineSurface*>(user)->wraps_.resize(rows, columns);
    return 1;
}

int EngineSurface::onTermProp(VTermProp prop, VTermValue* value, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = value->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::underline
            : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT                 ? CursorShape::bar
                                                                               : CursorShape::block;
        break;
    case VTERM_PROP_ALTSCREEN:
        if (bool(value->boolean) != self->altScreen_)
            self->wraps_.switchScreen(value->boolean);
        self->altScreen_ = value->boolean;
        self->viewportOffset_ = 0;
        self->clearSelection();
        break;
    case VTERM_PROP_REVERSE:
        self->reverseVideo_ = value->boolean;
        break;
    case VTERM_PROP_MOUSE:
        self->mouseMode_ = value->number;
        break;
    case VTERM_PROP_TITLE:
        self->title_ = value->string ? value->string : "";
        if (self->app_)
            self->app_->queueAction({Action::Kind::setTitle, self->userdata_, self->title_});
        break;
    default:
        break;
    }
    self->dirty_ = true;
    return 1;
}

int EngineSurface::onBell(void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    if (self->app_)
        self->app_->queueAction({Action::Kind::ringBell, self->userdata_, {}});
    return 1;
}

int EngineSurface::onPushLine(int columns, const VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    bool continued = self->wraps_.takePushed();
    if (self->skipPushes_ > 0) {
        --self->skipPushes_;
        return 1;
    }
    self->pushLine(columns, cells, continued);
    return 1;
}

void EngineSurface::pushLine(int columns, const VTermScreenCell* cells, bool continued)
{
    scrollback_.push(columns, cells, continued);
    // A reader scrolled back keeps looking at the same lines while output arrives.
    if (viewportOffset_ > 0)
        viewportOffset_ = std::min(viewportOffset_ + 1, scrollback_.lineCount());
    selection_.forgetLinesBefore(firstLine());
}

int EngineSurface::onPopLine(int columns, VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    bool continued = false;
    if (!self->scrollback_.pop(columns, cells, &continued))
        return 0;
    self->wraps_.popped(continued);
    self->viewportOffset_ = std::min(self->viewportOffset_, self->scrollback_.lineCount());
    return 1;
}

int EngineSurface::onOsc(const char* command, std::size_t length, void* user)
{
    auto* self = static_cast<EngineSurface*>(user);
    std::string reply;
    auto current = [self](int code, int index) {
        switch (code) {
        case 4: return self->paletteColor(index);
        case 10: return self->foregroundColor();
        case 11: return self->backgroundColor();
        case 12: return self->cursorColor();
        case 17: return self->selectionBackground().value_or(self->foregroundColor());
        default: return self->selectionForeground().value_or(self->backgroundColor());
        }
    };
    if (self->dynamicColors_.apply(std::string_view(command, length), current, reply)) {
        self->output_ += reply;
        self->dirty_ = true;
    }
    return 1;
}

void EngineSurface::flushOutput()
{
    if (output_.empty())
        return;
    auto bytes = std::move(output_);
    output_.clear();
    if (app_ && app_->callbacks().write)
        app_->callbacks().write(userdata_, bytes.data(), bytes.size());
}

void EngineSurface::remeasure()
{
    FontRequest font{config_->fontFamily(), fontSize_, scale_};
    if (fontMetrics_) {
        metrics_ = fontMetrics_->measure(font);
    } else {
        metrics_.cellWidth = int(std::lround(fontSize_ * scale_ * 0.6));
        metrics_.cellHeight = int(std::lround(fontSize_ * scale_ * 1.25));
        metrics_.baseline = int(std::lround(fontSize_ * scale_));
    }
    metrics_.cellWidth = std::max(metrics_.cellWidth, 1);
    metrics_.cellHeight = std::max(metrics_.cellHeight, 1);
    applyGrid();
    dirty_ = true;
}

void EngineSurface::applyGrid()
{
    if (widthPixels_ == 0 || heightPixels_ == 0)
        return;
    int columns = std::clamp(int(widthPixels_ / std::uint32_t(metrics_.cellWidth)), 1, 65535);
    int rows = std::clamp(int(heightPixels_ / std::uint32_t(metrics_.cellHeight)), 1, 65535);
    if (columns == columns_ && rows == rows_)
        return;
    columns_ = columns;
    rows_ = rows;
    resizing_ = true;
    vterm_set_size(vt_, rows_, columns_);
    resizing_ = false;
    viewportOffset_ = std::min(viewportOffset_, scrollback_.lineCount());
    flushOutput();
    dirty_ = true;
}

void EngineSurface::setFocus(bool focused)
{
    if (focused_ == focused)
        return;
    focused_ = focused;
    if (focused)
        vterm_state_focus_in(state_);
    else
        vterm_state_focus_out(state_);
    flushOutput();
    dirty_ = true;
}

void EngineSurface::setContentScale(double x, double)
{
    double scale = x > 0 ? x : 1;
    if (scale == scale_)
        return;
    scale_ = scale;
    remeasure();
}

void EngineSurface::setSize(std::uint32_t widthPixels, std::uint32_t heightPixels)
{
    widthPixels_ = widthPixels;
    heightPixels_ = heightPixels;
    applyGrid();
    dirty_ = true;
}

void EngineSurface::setColorScheme(ColorScheme scheme)
{
    colorScheme_ = scheme;
    dirty_ = true;
}

void EngineSurface::updateConfig(const EngineConfig& config)
{
    config_ = config.clone();
    fontSizeFromSurface_ = false;
    fontSize_ = config_->fontSize();
    scrollback_.setLimitBytes(config_->scrollbackLimitBytes());
    viewportOffset_ = std::min(viewportOffset_, scrollback_.lineCount());
    selection_.forgetLinesBefore(firstLine());
    remeasure();
}

void EngineSurface::setFontSize(double size)
{
    fontSize_ = size > 1 ? std::min(size, 255.0) : 1.0;
    remeasure();
}

SurfaceSize EngineSurface::size() const
{
    return {std::uint16_t(columns_), std::uint16_t(rows_), widthPixels_, heightPixels_,
        std::uint32_t(metrics_.cellWidth), std::uint32_t(metrics_.cellHeight)};
}

Rgb EngineSurface::foregroundColor() const
{
    if (dynamicColors_.foreground)
        return *dynamicColors_.foreground;
    if (config_->foreground())
        return *config_->foreground();
    return colorScheme_ == ColorScheme::dark ? Rgb{0xE5, 0xE5, 0xE5} : Rgb{0x1D, 0x1D, 0x1D};
}

Rgb EngineSurface::backgroundColor() const
{
    if (dynamicColors_.background)
        return *dynamicColors_.background;
    if (config_->background())
        return *config_->background();
    return colorScheme_ == ColorScheme::dark ? Rgb{0, 0, 0} : Rgb{0xFF, 0xFF, 0xFF};
}

Rgb EngineSurface::cursorColor() const
{
    if (dynamicColors_.cursor)
        return *dynamicColors_.cursor;
    return config_->cursorColor().value_or(foregroundColor());
}

Rgb EngineSurface::paletteColor(int index) const
{
    index = std::clamp(index, 0, 255);
    if (const auto& dynamic = dynamicColors_.palette[std::size_t(index)])
        return *dynamic;
    return config_->paletteEntry(index).value_or(xtermColor(index));
}

std::optional<Rgb> EngineSurface::selectionBackground() const
{
    return dynamicColors_.selectionBackground ? dynamicColors_.selectionBackground : config_->selectionBackground();
}

std::optional<Rgb> EngineSurface::selectionForeground() const
{
    return dynamicColors_.selectionForeground ? dynamicColors_.selectionForeground : config_->selectionForeground();
}

Rgb EngineSurface::resolve(const VTermColor& color, bool foreground) const
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color))
        return foregroundColor();
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color))
        return backgroundColor();
    if (VTERM_COLOR_IS_INDEXED(&color))
        return paletteColor(color.indexed.idx);
    return {color.rgb.red, color.rgb.green, color.rgb.blue};
}

std::int64_t EngineSurface::firstLine() const
{
    return scrollback_.droppedLines();
}

std::int64_t EngineSurface::screenTopLine() const
{
    return scrollback_.droppedLines() + std::int64_t(scrollback_.lineCount());
}

std::int64_t EngineSurface::endLine() const
{
    return screenTopLine() + rows_;
}

std::int64_t EngineSurface::viewportTopLine() const
{
    return screenTopLine() - std::int64_t(viewportOffset_);
}

bool EngineSurface::readLine(std::int64_t line, std::vector<VTermScreenCell>& cells) const
{
    if (line < firstLine() || line >= endLine()) {
        cells.assign(std::size_t(columns_), VTermScreenCell{});
        return false;
    }
    if (line < screenTopLine())
        return scrollback_.read(std::size_t(line - firstLine()), columns_, cells);
    int row = int(line - screenTopLine());
    cells.resize(std::size_t(columns_));
    for (int column = 0; column < columns_; ++column)
        vterm_screen_get_cell(screen_, {row, column}, &cells[std::size_t(column)]);
    return wraps_.continued(row);
}

void EngineSurface::rowCells(int viewportRow, std::vector<VTermScreenCell>& cells) const
{
    readLine(viewportTopLine() + viewportRow, cells);
}

void EngineSurface::draw(SurfaceRenderer& renderer)
{
    FrameInfo frame{columns_, rows_, metrics_, {config_->fontFamily(), fontSize_, scale_}, backgroundColor()};
    renderer.beginFrame(frame);
    bool anySelected = !selection_.isEmpty();
    auto selectedForeground = selectionForeground();
    auto selectedBackground = selectionBackground();
    auto top = viewportTopLine();
    std::vector<VTermScreenCell> cells;
    CursorFrame cursor;
    cursor.visible = cursorVisible_ && viewportOffset_ == 0 && cursor_.row >= 0 && cursor_.row < rows_ &&
        cursor_.col >= 0 && cursor_.col < columns_;
    for (int row = 0; row < rows_; ++row) {
        rowCells(row, cells);
        TextRun run;
        run.row = row;
        auto flush = [&] {
            if (!run.cells.empty())
                renderer.drawRun(run);
            run.cells.clear();
            run.widths.clear();
        };
        for (int column = 0; column < columns_; ++column) {
            const auto& cell = cells[std::size_t(column)];
            std::string text;
            std::uint8_t width = 1;
            if (cell.chars[0] == wideContinuation) {
                width = 0;
            } else {
                width = std::uint8_t(std::max<int>(cell.width, 1));
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                    appendUtf8(text, cell.chars[i]);
            }
            TextStyle style{resolve(cell.fg, true), resolve(cell.bg, false), bool(cell.attrs.bold),
                bool(cell.attrs.italic), cell.attrs.underline != 0, bool(cell.attrs.strike)};
            if (bool(cell.attrs.reverse) != reverseVideo_)
                std::swap(style.foreground, style.background);
            if (anySelected && selection_.contains({top + row, column})) {
                // Without selection colours of its own, a selected cell shows reversed.
                auto foreground = style.foreground;
                style.foreground = selectedForeground.value_or(style.background);
                style.background = selectedBackground.value_or(foreground);
            }
            if (cursor.visible && row == cursor_.row && column == cursor_.col) {
                cursor.cellText = text;
                cursor.textColor = style.background;
            }
            if (width != 0 && (run.cells.empty() || !(style == run.style))) {
                flush();
                run.column = column;
                run.style = style;
            }
            if (run.cells.empty())
                run.column = column;
            run.cells.push_back(std::move(text));
            run.widths.push_back(width);
        }
        flush();
    }
    if (cursor.visible) {
        cursor.row = cursor_.row;
        cursor.column = cursor_.col;
        cursor.shape = cursorShape_;
        cursor.focused = focused_ && app_ && app_->isFocused();
        cursor.color = cursorColor();
        renderer.drawCursor(cursor);
    }
    renderer.endFrame();
    dirty_ = false;
}

std::optional<std::string> EngineSurface::readText(TextPoint from, TextPoint to) const
{
    auto inside = [&](TextPoint p) { return p.column >= 0 && p.column < columns_ && p.row >= 0 && p.row < rows_; };
    if (!inside(from) || !inside(to) || to.row < from.row || (to.row == from.row && to.column < from.column))
        return std::nullopt;
    std::string text;
    std::vector<VTermScreenCell> cells;
    for (int row = from.row; row <= to.row; ++row) {
        rowCells(row, cells);
        int first = row == from.row ? from.column : 0;
        int last = row == to.row ? to.column : columns_ - 1;
        std::string line;
        for (int column = first; column <= last; ++column) {
            const auto& cell = cells[std::size_t(column)];
            if (cell.chars[0] == wideContinuation)
                continue;
            if (cell.chars[0] == 0) {
                line += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                appendUtf8(line, cell.chars[i]);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (row != from.row)
            text += '\n';
        text += line;
    }
    return text;
}

void EngineSurface::sendControlled(std::uint32_t codepoint, std::uint32_t mods)
{
    if (auto byte = controlByte(codepoint)) {
        if (mods & modAlt)
            output_ += '\x1b';
        output_ += *byte;
        return;
    }
    vterm_keyboard_unichar(vt_, codepoint, vtermMods(mods));
}

bool EngineSurface::key(const KeyEvent& event)
{
    if (event.action == KeyAction::release || event.composing)
        return false;
    auto mods = event.mods & (modShift | modControl | modAlt);
    if (auto special = vtermKey(event.key)) {
        vterm_keyboard_key(vt_, *special, vtermMods(mods));
    } else if (!event.text.empty()) {
        for (auto codepoint : decodeUtf8(event.text)) {
            if (mods & modControl)
                sendControlled(codepoint, mods);
            else
                vterm_keyboard_unichar(vt_, codepoint, vtermMods(mods & ~std::uint32_t(modShift)));
        }
    } else {
        return false;
    }
    bool produced = !output_.empty();
    if (produced && viewportOffset_ != 0) {
        viewportOffset_ = 0;
        dirty_ = true;
    }
    flushOutput();
    return produced;
}

bool EngineSurface::reportsMouse(std::uint32_t mods) const
{
    return mouseMode_ != VTERM_PROP_MOUSE_NONE && !(mods & modShift);
}

PointerCell EngineSurface::pointerCell(double x, double y) const
{
    double column = x * scale_ / metrics_.cellWidth;
    double row = y * scale_ / metrics_.cellHeight;
    auto top = viewportTopLine();
    // Past the top or the bottom, the selection reaches the start of the first row or the end
    // of the last.
    if (row < 0)
        return {{top, 0}, false};
    if (row >= rows_)
        return {{top + rows_ - 1, columns_ - 1}, true};
    int cell = std::clamp(int(std::floor(column)), 0, columns_ - 1);
    return {{top + int(row), cell}, column - cell >= 0.5};
}

void EngineSurface::clearSelection()
{
    if (selection_.isBegun())
        dirty_ = true;
    selection_.clear();
    selecting_ = false;
}

void EngineSurface::mouseButton(MouseState state, MouseButton button, std::uint32_t mods, int clickCount)
{
    if (selecting_ && button == MouseButton::left && state == MouseState::release) {
        selecting_ = false;
        // What was just selected becomes the selection clipboard, as desktops with one expect.
        copySelection(ClipboardKind::selection);
        return;
    }
    if (reportsMouse(mods)) {
        int code = button == MouseButton::left ? 1 : button == MouseButton::middle ? 2 : button == MouseButton::right ? 3 : 0;
        if (code == 0)
            return;
        vterm_mouse_button(vt_, code, state == MouseState::press, vtermMods(mods));
        flushOutput();
        return;
    }
    if (state != MouseState::press)
        return;
    if (button == MouseButton::middle) {
        requestPaste(ClipboardKind::selection);
        return;
    }
    if (button != MouseButton::left)
        return;
    auto at = pointerCell(mouseX_, mouseY_);
    // With a program asking for the mouse, Shift only takes the mouse back and begins anew.
    if ((mods & modShift) && mouseMode_ == VTERM_PROP_MOUSE_NONE && selection_.isBegun())
        selection_.extend(*this, at);
    else
        selection_.begin(*this, at,
            clickCount >= 3       ? SelectionUnit::line
                : clickCount == 2 ? SelectionUnit::word
                                  : SelectionUnit::character);
    selecting_ = true;
    dirty_ = true;
}

void EngineSurface::mousePosition(double x, double y, std::uint32_t mods)
{
    mouseX_ = x;
    mouseY_ = y;
    if (selecting_) {
        auto start = selection_.start();
        auto end = selection_.end();
        selection_.extend(*this, pointerCell(x, y));
        if (selection_.start() != start || selection_.end() != end)
            dirty_ = true;
        return;
    }
    if (!reportsMouse(mods))
        return;
    int column = std::clamp(int(std::floor(x * scale_ / metrics_.cellWidth)), 0, columns_ - 1);
    int row = std::clamp(int(std::floor(y * scale_ / metrics_.cellHeight)), 0, rows_ - 1);
    if (column == mouseCell_.col && row == mouseCell_.row)
        return;
    mouseCell_ = {row, column};
    vterm_mouse_move(vt_, row, column, vtermMods(mods));
    flushOutput();
}

void EngineSurface::mouseScroll(double, double dy, std::uint32_t scrollMods)
{
    int lines = 0;
    if (scrollMods & scrollPrecision) {
        scrollRemainder_ += dy * scale_ / metrics_.cellHeight;
        lines = int(scrollRemainder_);
        scrollRemainder_ -= lines;
    } else if (dy != 0) {
        lines = int(std::clamp(dy, -1e6, 1e6));
        if (lines == 0)
            lines = dy > 0 ? 1 : -1;
    }
    if (lines == 0)
        return;
    auto mods = vtermMods(scrollMods >> 1);
    // What goes to the program as wheel buttons or arrows is at most a screenful per event.
    int sent = std::clamp(lines, -rows_, rows_);
    if (mouseMode_ != VTERM_PROP_MOUSE_NONE) {
        for (int i = 0; i < std::abs(sent); ++i)
            vterm_mouse_button(vt_, sent > 0 ? 4 : 5, true, mods);
    } else if (altScreen_) {
        // Full-screen programs without mouse reporting scroll by their own arrow keys.
        for (int i = 0; i < std::abs(sent); ++i)
            vterm_keyboard_key(vt_, sent > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
    } else {
        auto offset = std::int64_t(viewportOffset_) + lines;
        viewportOffset_ = std::size_t(std::clamp<std::int64_t>(offset, 0, std::int64_t(scrollback_.lineCount())));
        dirty_ = true;
    }
    flushOutput();
}

std::optional<std::string> EngineSurface::selectedText() const
{
    if (selection_.isEmpty())
        return std::nullopt;
    return selection_.text(*this);
}

bool EngineSurface::isSelected(TextPoint cell) const
{
    return selection_.contains({viewportTopLine() + cell.row, cell.column});
}

bool EngineSurface::copySelection(ClipboardKind kind)
{
    if (selection_.isEmpty() || !app_ || !app_->callbacks().writeClipboard)
        return false;
    if (kind == ClipboardKind::selection && !app_->callbacks().supportsSelectionClipboard)
        return false;
    app_->callbacks().writeClipboard(userdata_, kind, selection_.text(*this));
    return true;
}

bool EngineSurface::requestPaste(ClipboardKind kind)
{
    if (!app_ || !app_->callbacks().readClipboard)
        return false;
    if (kind == ClipboardKind::selection && !app_->callbacks().supportsSelectionClipboard)
        return false;
    auto request = nextClipboardRequest_++;
    pendingClipboard_.insert(request);
    bool answered = app_->callbacks().readClipboard(userdata_, kind, request);
    if (!answered)
        pendingClipboard_.erase(request);
    return answered;
}

bool EngineSurface::performBindingAction(std::string_view action)
{
    if (action == "paste_from_clipboard")
        return requestPaste(ClipboardKind::standard);
    if (action == "paste_from_selection")
        return requestPaste(ClipboardKind::selection);
    if (action == "copy_to_clipboard")
        return copySelection(ClipboardKind::standard);
    if (action == "select_all") {
        selection_.selectAll(*this);
        selecting_ = false;
        dirty_ = true;
        copySelection(ClipboardKind::selection);
        return !selection_.isEmpty();
    }
    if (action == "reset_font_size") {
        fontSizeFromSurface_ = false;
        setFontSize(config_->fontSize());
        return true;
    }
    constexpr std::string_view setSize = "set_font_size:";
    if (action.starts_with(setSize)) {
        auto argument = action.substr(setSize.size());
        double size = 0;
        auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), size);
        if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size())
            return false;
        fontSizeFromSurface_ = true;
        setFontSize(size);
        return true;
    }
    return false;
}

bool EngineSurface::isBracketedPasteEnabled()
{
    // libvterm keeps the mode to itself; its paste start marker tells whether it is on.
    auto saved = std::move(output_);
    output_.clear();
    vterm_keyboard_start_paste(vt_);
    bool enabled = !output_.empty();
    output_ = std::move(saved);
    return enabled;
}

void EngineSurface::completeClipboardRequest(const std::string& text, ClipboardRequestId request, bool confirmed)
{
    if (!pendingClipboard_.contains(request))
        return;
    if (!confirmed && needsConsent(text) && !isBracketedPasteEnabled()) {
        // Line breaks would run commands before the user sees them: the host asks first.
        if (app_ && app_->callbacks().confirmReadClipboard)
            app_->callbacks().confirmReadClipboard(userdata_, text, request);
        else
            pendingClipboard_.erase(request);
        return;
    }
    pendingClipboard_.erase(request);
    paste(text);
}

void EngineSurface::paste(const std::string& text)
{
    std::string body = text;
    if (isBracketedPasteEnabled()) {
        // A pasted end marker would let the text escape the bracket and run as typed input.
        replaceAll(body, "\x1b[201~", "");
        vterm_keyboard_start_paste(vt_);
        output_ += body;
        vterm_keyboard_end_paste(vt_);
    } else {
        replaceAll(body, "\r\n", "\r");
        replaceAll(body, "\n", "\r");
        output_ += body;
    }
    viewportOffset_ = 0;
    dirty_ = true;
    flushOutput();
}

void EngineSurface::feedOutput(std::string_view bytes)
{
    if (bytes.empty())
        return;
    watchAnsiModes(bytes);
    if (!feedPlainFlood(bytes))
        vterm_input_write(vt_, bytes.data(), bytes.size());
    dirty_ = true;
    flushOutput();
}

void EngineSurface::watchAnsiModes(std::string_view bytes)
{
    // Insert mode (4) and new-line mode (20) change how plain text lands; libvterm keeps them to
    // itself and cannot be asked, so seeing either switched on ends the flood shortcut for good.
    for (char c : bytes) {
        switch (scanState_) {
        case ScanState::ground:
            if (c == '\x1b')
                scanState_ = ScanState::escape;
            break;
        case ScanState::escape:
            scanState_ = c == '[' ? ScanState::csi : ScanState::ground;
            scanParameters_.clear();
            break;
        case ScanState::csi:
            if ((c >= '0' && c <= '9') || c == ';' || c == '?' || (c >= 0x20 && c <= 0x2F)) {
                if (scanParameters_.size() < 64)
                    scanParameters_ += c;
                break;
            }
            if (c == 'h' && !scanParameters_.starts_with('?')) {
                std::string_view list = scanParameters_;
                while (!list.empty()) {
                    auto end = list.find(';');
                    auto item = list.substr(0, end);
                    if (item == "4" || item == "20")
                        ansiModesTouched_ = true;
                    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
                }
            }
            scanState_ = c == '\x1b' ? ScanState::escape : ScanState::ground;
            break;
        }
    }
}

std::string EngineSurface::probe(std::string_view query)
{
    auto saved = std::move(output_);
    output_.clear();
    vterm_input_write(vt_, query.data(), query.size());
    auto answer = std::move(output_);
    output_ = std::move(saved);
    return answer;
}

bool EngineSurface::scrollsLikeAPlainScreen()
{
    // The whole screen scrolls, long lines wrap, and there are no side margins.
    return probe("\x1bP$qr\x1b\\") == "\x1bP1$r1;" + std::to_string(rows_) + "r\x1b\\" &&
        probe("\x1b[?7$p") == "\x1b[?7;1$y" && probe("\x1b[?69$p") == "\x1b[?69;2$y";
}

// libvterm moves every row of the screen for each line that scrolls, so a flood of plain lines
// costs rows x columns cells per line. When a chunk of plain ASCII lines is long enough to
// scroll the whole screen, the lines that would only pass through are laid out here, straight
// into the scrollback, and libvterm is fed just the last screenful.
bool EngineSurface::feedPlainFlood(std::string_view bytes)
{
    if (altScreen_ || ansiModesTouched_ || scanState_ != ScanState::ground)
        return false;
    std::size_t newlines = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            ++newlines;
        else if (c != '\r' && (byte < 0x20 || byte > 0x7E))
            return false;
    }
    if (newlines <= std::size_t(rows_) + 1 || cursor_.col >= columns_ - 1 || !scrollsLikeAPlainScreen())
        return false;

    // The prefix ends after the newline that leaves exactly one screenful of newlines.
    std::size_t split = 0;
    for (std::size_t seen = 0; seen < newlines - std::size_t(rows_); ++split)
        seen += bytes[split] == '\n';
    auto prefix = bytes.substr(0, split);

    VTermScreenCell pen{};
    VTermValue value;
    auto attr = [&](VTermAttr a) {
        vterm_state_get_penattr(state_, a, &value);
        return value;
    };
    pen.width = 1;
    pen.attrs.bold = attr(VTERM_ATTR_BOLD).boolean;
    pen.attrs.underline = attr(VTERM_ATTR_UNDERLINE).number;
    pen.attrs.italic = attr(VTERM_ATTR_ITALIC).boolean;
    pen.attrs.blink = attr(VTERM_ATTR_BLINK).boolean;
    pen.attrs.reverse = attr(VTERM_ATTR_REVERSE).boolean;
    pen.attrs.strike = attr(VTERM_ATTR_STRIKE).boolean;
    pen.attrs.font = attr(VTERM_ATTR_FONT).number;
    pen.fg = attr(VTERM_ATTR_FOREGROUND).color;
    pen.bg = attr(VTERM_ATTR_BACKGROUND).color;
    VTermScreenCell blank = pen;

    // First only where the cursor ends: the shortcut needs it on the bottom row without a
    // pending wrap, which libvterm could not be told about.
    auto columns = std::size_t(columns_);
    int row = cursor_.row;
    std::size_t column = std::size_t(cursor_.col);
    bool phantom = false;
    // The pending wrap comes from text just written, not from one a line feed left in place.
    bool wrapsText = false;
    auto walk = [&](auto&& put, auto&& scroll, auto&& wrap) {
        auto lineFeed = [&] {
            if (row < rows_ - 1)
                ++row;
            else
                scroll();
        };
        for (char c : prefix) {
            if (c == '\r') {
                if (column != 0)
                    phantom = false;
                column = 0;
                wrapsText = false;
            } else if (c == '\n') {
                wrapsText = false;
                // As libvterm does, a line feed that scrolls leaves a pending wrap in place.
                if (row < rows_ - 1)
                    phantom = false;
                lineFeed();
            } else {
                if (phantom) {
                    if (wrapsText)
                        wrap();
                    lineFeed();
                    column = 0;
                    phantom = false;
                }
                put(c);
                if (column + 1 == columns)
                    phantom = wrapsText = true;
                else
                    ++column;
            }
        }
    };
    walk([](char) {}, [] {}, [] {});
    if (phantom || row != rows_ - 1)
        return false;

    std::deque<std::vector<VTermScreenCell>> screen{std::size_t(rows_)};
    // Which rows wrap into the next, kept as LineWraps would.
    std::deque<bool> wrapped;
    for (int r = 0; r < rows_; ++r) {
        wrapped.push_back(wraps_.continued(r));
        screen[std::size_t(r)].resize(columns);
        for (int c = 0; c < columns_; ++c)
            vterm_screen_get_cell(screen_, {r, c}, &screen[std::size_t(r)][std::size_t(c)]);
    }
    row = cursor_.row;
    wrapsText = false;
    column = std::size_t(cursor_.col);
    walk(
        [&](char c) {
            auto& cell = screen[std::size_t(row)][column];
            cell = pen;
            cell.chars[0] = std::uint32_t(static_cast<unsigned char>(c));
            if (column + 1 == columns)
                wrapped[std::size_t(row)] = false;
        },
        [&] {
            // The top row goes to the scrollback and comes back blank at the bottom.
            auto line = std::move(screen.front());
            screen.pop_front();
            pushLine(columns_, line.data(), wrapped.front());
            wrapped.pop_front();
            wrapped.push_back(false);
            ++shortcutLines_;
            std::fill(line.begin(), line.end(), blank);
            screen.push_back(std::move(line));
        },
        [&] { wrapped[std::size_t(row)] = true; });
    shortcutLines_ += std::size_t(rows_) - 1;
    for (int r = 0; r + 1 < rows_; ++r)
        pushLine(columns_, screen[std::size_t(r)].data(), wrapped[std::size_t(r)]);
    // libvterm starts the last screenful from a cleared screen; the rows it scrolls away are
    // the ones just stored.
    auto restart = "\x1b[2J\x1b[" + std::to_string(rows_) + ";" + std::to_string(column + 1) + "H";
    vterm_input_write(vt_, restart.data(), restart.size());
    skipPushes_ = rows_ - 1;
    auto rest = bytes.substr(split);
    vterm_input_write(vt_, rest.data(), rest.size());
    skipPushes_ = 0;
    return true;
}

} // namespace sorinex::engine
