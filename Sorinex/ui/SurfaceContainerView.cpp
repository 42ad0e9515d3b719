#include "Sorinex/ui/SurfaceContainerView.h"

#include "Sorinex/SorinexFontConfig.h"
#include "Sorinex/SorinexInputTrace.h"
#include "Sorinex/SorinexPasteText.h"
#include "Sorinex/ui/SorinexRuntime.h"
#include "Sorinex/ui/SurfaceKeyInput.h"
#include "Sorinex/ui/SurfacePainter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QUrl>
#include <QWheelEvent>

#include <charconv>
#include <cmath>

namespace sorinex {
namespace {

using Clock = std::chrono::steady_clock;

// The reset text for a removed theme: palette, foreground, background, cursor and the two
// selection colours back to the configured ones.
constexpr std::string_view themeResetText = "\x1b]104\x07\x1b]110\x07\x1b]111\x07\x1b]112\x07\x1b]117\x07\x1b]119\x07";

QString hexBits(std::uint32_t bits)
{
    return QString::number(bits, 16).toUpper();
}

// The shortest text that reads back to the same number, always with a fraction (12.0, 7.25).
QString shortest(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

QString location(const QPointF& point)
{
    return QStringLiteral("(%1, %2)").arg(shortest(point.x()), shortest(point.y()));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Control combinations belong to the terminal; Control+Shift and Super combinations keep their
// meaning for the window's shortcuts and menus, as Command does on other desktops.
bool isWindowShortcut(const QKeyEvent& event)
{
    auto mods = event.modifiers();
    return (mods & Qt::MetaModifier) || ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier));
}

bool isPasteShortcut(const QKeyEvent& event)
{
    auto mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (event.key() == Qt::Key_V && (mods == (Qt::ControlModifier | Qt::ShiftModifier) || mods == Qt::MetaModifier ||
                                            mods == (Qt::MetaModifier | Qt::ShiftModifier))) ||
        (event.key() == Qt::Key_Insert && mods == Qt::ShiftModifier);
}

bool isCopyShortcut(const QKeyEvent& event)
{
    auto mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return event.key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

SurfaceContainerView::SurfaceContainerView(SorinexRuntime& runtime, QWidget* parent)
    : QWidget(parent), runtime_(runtime), debugInputLogging_(inputTracingRequested())
{
    uptime_.start();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    connect(&renderTimer_, &QTimer::timeout, this, &SurfaceContainerView::renderTick);
    applyLayerBackground();
}

SurfaceContainerView::~SurfaceContainerView()
{
    stopRenderTimer();
    surface_.reset();
}

void SurfaceContainerView::bind(const std::shared_ptr<SorinexTerminalController>& controller)
{
    controller_ = controller;
    if (controller) {
        QPointer<SurfaceContainerView> self(this);
        controller->processRemoteOutputImpl = [self](std::string_view bytes) {
            if (self)
                self->feedOutput(bytes);
        };
        controller->focusImpl = [self] {
            if (self)
                self->activateAndFocus();
        };
        controller->blurImpl = [self] {
            if (!self)
                return;
            // Only the terminal's own focus: a field elsewhere in the window keeps what it has.
            auto* focused = self->window()->focusWidget();
            if (focused && (focused == self || self->isAncestorOf(focused)))
                focused->clearFocus();
        };
        controller->currentSizeImpl = [self]() -> std::optional<SorinexTerminalSize> {
            if (!self || !self->surface_)
                return std::nullopt;
            auto size = self->surface_->size();
            return SorinexTerminalSize{size.columns, size.rows, size.cellWidthPixels, size.cellHeightPixels};
        };
        controller->visibleTextImpl = [self]() -> std::optional<std::string> {
            return self ? self->visibleText() : std::nullopt;
        };
        controller->diagnosticsImpl = [] { return std::optional<SorinexSurfaceDiagnostics>(); };
        if (surface_) {
            controller->latestSize = controller->currentSize();
            controller->scheduleSizeNotification();
        }
        if (!controller->pendingOutputChunks.empty()) {
            std::vector<std::string> chunks;
            chunks.swap(controller->pendingOutputChunks);
            controller->pendingOutputChunks.reserve(chunks.capacity());
            for (const auto& chunk : chunks)
                feedOutput(chunk);
        }
    }
    reportSize();
    scheduleLayoutPasses();
}

void SurfaceContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (surface_)
        activateAndFocus();
    else
        scheduleSurfaceCreation();
}

void SurfaceContainerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the screen keeps the surface; only drawing stops.
    stopRenderTimer();
}

void SurfaceContainerView::scheduleSurfaceCreation()
{
    if (surface_ || surfaceCreationScheduled_)
        return;
    surfaceCreationScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        surfaceCreationScheduled_ = false;
        if (!surface_ && isVisible()) {
            createSurface();
            if (surface_)
                activateAndFocus();
        }
    });
}

void SurfaceContainerView::createSurface()
{
    if (surface_ || !runtime_.app())
        return;
    runtime_.followInterfaceFont();
    engine::SurfaceConfig config;
    config.userdata = this;
    config.scaleFactor = scale();
    config.fontSize = terminalAppearance_.fontSize ? float(*terminalAppearance_.fontSize) : 0.0f;
    config.fontMetrics = glyphs_;
    surface_ = engine::EngineSurface::create(runtime_.app(), config);
    if (!surface_)
        return;
    surface_->setFocus(true);
    updateSurfaceSize();
    surface_->refresh();
    drawSurface();
    reportSize();
    scheduleLayoutPasses();
    renderBurst(0.75);
    scheduleIOReady();
}

void SurfaceContainerView::scheduleIOReady()
{
    QTimer::singleShot(0, this, [this] {
        if (!surface_)
            return;
        if (runtime_.app())
            runtime_.app()->tick();
        surfaceIOReady_ = true;
        // The theme's colours go in before any output that waited.
        applyAppearance(true);
        flushPendingOutput();
    });
}

void SurfaceContainerView::feedOutput(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (surfaceIOReady_ && surface_) {
        surface_->feedOutput(bytes);
        drawSurface();
        renderBurst(0.35);
        return;
    }
    pendingOutput_.append(bytes);
    if (pendingOutput_.size() > pendingOutputLimit)
        pendingOutput_.erase(0, pendingOutput_.size() - pendingOutputLimit);
}

void SurfaceContainerView::flushPendingOutput()
{
    if (!surfaceIOReady_ || pendingOutput_.empty())
        return;
    std::string taken;
    taken.swap(pendingOutput_);
    feedOutput(taken);
}

void SurfaceContainerView::forwardTransportWrite(const std::string& bytes)
{
    auto controller = controller_.lock();
    if (!controller || bytes.empty() || !controller->onTransportWrite)
        return;
    auto hook = controller->onTransportWrite;
    hook(bytes);
}

void SurfaceContainerView::setTerminalAppearance(const SorinexTerminalAppearance& appearance)
{
    if (appearance == terminalAppearance_)
        return;
    terminalAppearance_ = appearance;
    applyLayerBackground();
    applyAppearance(false);
}

void SurfaceContainerView::applyAppearance(bool force)
{
    if (!surface_)
        return;
    const auto& wanted = terminalAppearance_;
    if (force || lastAppliedAppearance_.theme != wanted.theme) {
        if (wanted.theme) {
            surface_->setColorScheme(wanted.theme->colorScheme == SorinexTerminalColorScheme::dark
                    ? engine::ColorScheme::dark
                    : engine::ColorScheme::light);
            feedOutput(wanted.theme->oscSequence());
        } else {
            surface_->setColorScheme(systemPrefersDark() ? engine::ColorScheme::dark : engine::ColorScheme::light);
            if (lastAppliedAppearance_.theme)
                feedOutput(themeResetText);
        }
    }
    bool sizeChanged = lastAppliedAppearance_.fontSize != wanted.fontSize;
    bool familyChanged = lastAppliedAppearance_.fontFamily != wanted.fontFamily;
    if (sizeChanged || familyChanged || (force && wanted.hasFontOverride())) {
        auto config = makeAppearanceConfig(runtime_.config(), wanted);
        if (!config)
            return;
        surface_->updateConfig(*config);
        if (!force && sizeChanged)
            scheduleFontSizeAction();
        surface_->refresh();
        drawSurface();
        renderBurst(0.35);
        reportSize();
    }
    lastAppliedAppearance_ = wanted;
}

void SurfaceContainerView::applyLayerBackground()
{
    if (const auto& theme = terminalAppearance_.theme)
        layerBackground_ = QColor(theme->background.red, theme->background.green, theme->background.blue);
    else
        layerBackground_ = Qt::black;
    update();
}

bool SurfaceContainerView::systemPrefersDark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

void SurfaceContainerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        !terminalAppearance_.theme)
        applyAppearance(true);
}

void SurfaceContainerView::scheduleFontSizeAction()
{
    QTimer::singleShot(0, this, [this] {
        if (!terminalAppearance_.fontSize) {
            performBindingAction("reset_font_size");
            return;
        }
        double size = std::clamp(*terminalAppearance_.fontSize, 1.0, 255.0);
        performBindingAction(QString::asprintf("set_font_size:%.2f", size).toStdString());
    });
}

bool SurfaceContainerView::performBindingAction(const std::string& action)
{
    if (!surface_)
        return false;
    bool done = surface_->performBindingAction(action);
    trace(QString::fromStdString(action) + (done ? " succeeded" : " failed"));
    surface_->refresh();
    drawSurface();
    renderBurst(0.35);
    reportSize();
    return done;
}

double SurfaceContainerView::scale() const
{
    double ratio = devicePixelRatioF();
    return ratio > 0 ? ratio : 1;
}

void SurfaceContainerView::updateSurfaceSize()
{
    if (!surface_ || width() <= 0 || height() <= 0)
        return;
    double s = scale();
    surface_->setContentScale(s, s);
    surface_->setSize(std::uint32_t(width() * s), std::uint32_t(height() * s));
    surface_->refresh();
    drawSurface();
    renderBurst(0.35);
    reportSize();
}

void SurfaceContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateSurfaceSize();
}

void SurfaceContainerView::scheduleLayoutPasses()
{
    QTimer::singleShot(0, this, [this] { updateSurfaceSize(); });
    QTimer::singleShot(120, this, [this] { updateSurfaceSize(); });
}

void SurfaceContainerView::reportSize()
{
    if (!surface_)
        return;
    auto size = surface_->size();
    SorinexTerminalSize reported{size.columns, size.rows, size.cellWidthPixels, size.cellHeightPixels};
    if (lastReportedSize_ == reported)
        return;
    lastReportedSize_ = reported;
    if (auto controller = controller_.lock())
        controller->surfaceSizeDidChange(reported);
}

void SurfaceContainerView::renderBurst(double seconds)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    renderBurstDeadline_ = std::max(renderBurstDeadline_, until);
    setRenderTimer(RenderTimerMode::active, activeRenderInterval);
}

void SurfaceContainerView::setRenderTimer(RenderTimerMode mode, double interval)
{
    if (renderTimerMode_ == mode && renderTimer_.isActive())
        return;
    renderTimer_.stop();
    renderTimerMode_ = mode;
    renderTimer_.start(int(std::lround(interval * 1000)));
}

void SurfaceContainerView::stopRenderTimer()
{
    renderTimer_.stop();
    renderTimerMode_.reset();
}

void SurfaceContainerView::renderTick()
{
    if (!surface_ || !renderTimerMode_) {
        stopRenderTimer();
        return;
    }
    if (*renderTimerMode_ == RenderTimerMode::focusedIdle) {
        if (hasFocus())
            drawSurface();
        else
            stopRenderTimer();
        return;
    }
    drawSurface();
    if (Clock::now() >= renderBurstDeadline_) {
        if (hasFocus())
            setRenderTimer(RenderTimerMode::focusedIdle, idleFocusedRenderInterval);
        else
            stopRenderTimer();
    }
}

void SurfaceContainerView::drawSurface()
{
    if (surface_ && surface_->needsDraw())
        update();
}

void SurfaceContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), surface_ ? toQColor(surface_->backgroundColor()) : layerBackground_);
    if (!surface_)
        return;
    double s = scale();
    painter.scale(1 / s, 1 / s);
    SurfacePainter renderer(painter, *glyphs_);
    surface_->draw(renderer);
}

void SurfaceContainerView::activateAndFocus()
{
    if (auto* top = window()) {
        top->activateWindow();
        top->raise();
    }
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        trace(QStringLiteral("requested first responder (keyWindow=%1, appActive=%2)")
                  .arg(boolText(window()->isActiveWindow()),
                      boolText(QGuiApplication::applicationState() == Qt::ApplicationActive)));
    });
}

std::optional<std::string> SurfaceContainerView::visibleText() const
{
    if (!surface_)
        return std::nullopt;
    auto size = surface_->size();
    if (size.columns < 1 || size.rows < 1)
        return std::nullopt;
    return surface_->readText({0, 0}, {size.columns - 1, size.rows - 1});
}

std::optional<std::string> SurfaceContainerView::pasteboardText(const QMimeData* data) const
{
    if (!data)
        return std::nullopt;
    std::vector<std::string> urls;
    for (const auto& url : data->urls())
        urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    std::optional<std::string> plain;
    if (data->hasText())
        plain = data->text().toStdString();
    return pasteText(urls, plain);
}

void SurfaceContainerView::completeClipboardRequest(
    const std::string& text, engine::ClipboardRequestId request, bool confirmed)
{
    if (surface_)
        surface_->completeClipboardRequest(text, request, confirmed);
}

bool SurfaceContainerView::copyToClipboard()
{
    return surface_ && surface_->performBindingAction("copy_to_clipboard");
}

void SurfaceContainerView::selectAll()
{
    if (!surface_)
        return;
    surface_->performBindingAction("select_all");
    drawSurface();
}

bool SurfaceContainerView::pasteFromClipboard()
{
    if (!surface_)
        return false;
    bool done = surface_->performBindingAction("paste_from_clipboard");
    renderBurst(0.35);
    trace(QStringLiteral("paste_from_clipboard ") + (done ? "succeeded" : "failed"));
    return done;
}

void SurfaceContainerView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (surface_)
        surface_->setFocus(true);
    renderBurst(0.75);
    trace(QStringLiteral("became first responder: true"));
}

void SurfaceContainerView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (surface_)
        surface_->setFocus(false);
    stopRenderTimer();
    drawSurface();
    trace(QStringLiteral("resigned first responder: true"));
}

bool SurfaceContainerView::focusNextPrevChild(bool)
{
    // Tab and Shift-Tab belong to the terminal.
    return false;
}

bool SurfaceContainerView::event(QEvent* event)
{
    // The interface's font reaches a widget as its own font changing.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        runtime_.followInterfaceFont();
        // A terminal without a size of its own follows the interface's.
        if (surface_ && !terminalAppearance_.fontSize && runtime_.config() &&
            surface_->config().fontSize() != runtime_.config()->fontSize()) {
            if (auto config = makeAppearanceConfig(runtime_.config(), terminalAppearance_)) {
                surface_->updateConfig(*config);
                drawSurface();
                reportSize();
            }
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        trace(QStringLiteral("monitor saw down key=%1 mods=0x%2 isKeyWindow=%3 firstResponder=%4")
                  .arg(QString::fromStdString(traceKeyName(*key)), hexBits(libraryModifiers(key->modifiers())),
                      boolText(window()->isActiveWindow()), QString::fromLatin1(metaObject()->className())));
        if (isPasteShortcut(*key) || isCopyShortcut(*key) || !isWindowShortcut(*key)) {
            // Taken before the window's shortcuts see it.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void SurfaceContainerView::keyPressEvent(QKeyEvent* event)
{
    if (isPasteShortcut(*event)) {
        pasteFromClipboard();
        return;
    }
    if (isCopyShortcut(*event)) {
        // Never a Control-C to the program, whether or not something is selected.
        copyToClipboard();
        return;
    }
    sendKey(event, event->isAutoRepeat() ? engine::KeyAction::repeat : engine::KeyAction::press);
}

void SurfaceContainerView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    sendKey(event, engine::KeyAction::release);
}

void SurfaceContainerView::sendKey(QKeyEvent* event, engine::KeyAction action)
{
    if (!surface_)
        return;
    surface_->key(keyEventFor(*event, action));
    drawSurface();
    renderBurst(0.35);
    trace(QStringLiteral("key %1 key=%2 mods=0x%3")
              .arg(action == engine::KeyAction::release ? "up" : "down", QString::fromStdString(traceKeyName(*event)),
                  hexBits(libraryModifiers(event->modifiers()))));
}

void SurfaceContainerView::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text arrives whole once the input method commits it.
    if (surface_ && !event->commitString().isEmpty()) {
        engine::KeyEvent key;
        key.text = event->commitString().toStdString();
        surface_->key(key);
        drawSurface();
        renderBurst(0.35);
    }
    event->accept();
}

void SurfaceContainerView::mousePressEvent(QMouseEvent* event)
{
    mouseButtonDown(event);
}

void SurfaceContainerView::mouseReleaseEvent(QMouseEvent* event)
{
    mouseButtonUp(event);
}

void SurfaceContainerView::mouseMoveEvent(QMouseEvent* event)
{
    updateMousePosition(event);
}

void SurfaceContainerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers a double click's second press as this event alone, or after the press itself
    // (then the press is counted already).
    if (!buttonHeld_)
        mouseButtonDown(event);
}

int SurfaceContainerView::countClick(const QMouseEvent& event)
{
    auto* hints = QGuiApplication::styleHints();
    bool continues = event.button() == lastPressButton_ && clickCount_ < 3 &&
        event.timestamp() - lastPressTime_ <= quint64(hints->mouseDoubleClickInterval()) &&
        (event.position() - lastPressPoint_).manhattanLength() <= hints->mouseDoubleClickDistance();
    clickCount_ = continues ? clickCount_ + 1 : 1;
    lastPressButton_ = event.button();
    lastPressPoint_ = event.position();
    lastPressTime_ = event.timestamp();
    return clickCount_;
}

void SurfaceContainerView::mouseButtonDown(QMouseEvent* event)
{
    activateAndFocus();
    if (surface_)
        surface_->setFocus(true);
    int number = mouseButtonNumber(event->button());
    int clicks = countClick(*event);
    buttonHeld_ = true;
    trace(QStringLiteral("mouseDown button=%1 loc=%2").arg(number).arg(location(event->position())));
    if (!surface_)
        return;
    auto mods = libraryModifiers(event->modifiers());
    // The press lands where the pointer is, even when no move came before it.
    surface_->mousePosition(event->position().x(), event->position().y(), mods);
    surface_->mouseButton(engine::MouseState::press, mouseButtonCode(number), mods, clicks);
    drawSurface();
    renderBurst(0.35);
    updateMousePosition(event);
}

void SurfaceContainerView::mouseButtonUp(QMouseEvent* event)
{
    buttonHeld_ = event->buttons() != Qt::NoButton;
    int number = mouseButtonNumber(event->button());
    trace(QStringLiteral("mouseUp button=%1 loc=%2").arg(number).arg(location(event->position())));
    if (!surface_)
        return;
    surface_->mouseButton(engine::MouseState::release, mouseButtonCode(number), libraryModifiers(event->modifiers()));
    drawSurface();
    renderBurst(0.35);
    updateMousePosition(event);
}

void SurfaceContainerView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // A right click the program asked for is the program's.
    if (!surface_ ||
        (event->reason() == QContextMenuEvent::Mouse && surface_->reportsMouse(libraryModifiers(event->modifiers()))))
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* copy = menu->addAction(tr("Copy"), this, [this] { copyToClipboard(); });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setShortcutVisibleInContextMenu(true);
    copy->setEnabled(surface_->hasSelection());
    auto* paste = menu->addAction(tr("Paste"), this, [this] { pasteFromClipboard(); });
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    paste->setShortcutVisibleInContextMenu(true);
    auto* clipboard = QGuiApplication::clipboard();
    paste->setEnabled(clipboard && pasteboardText(clipboard->mimeData()).has_value());
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

void SurfaceContainerView::updateMousePosition(QMouseEvent* event)
{
    if (!surface_)
        return;
    auto point = event->position();
    auto mods = libraryModifiers(event->modifiers());
    surface_->mousePosition(point.x(), point.y(), mods);
    drawSurface();
    renderBurst(0.2);
    traceMouse(QStringLiteral("mouseMove x=%1 y=%2 mods=0x%3").arg(shortest(point.x()), shortest(point.y()), hexBits(mods)));
}

void SurfaceContainerView::wheelEvent(QWheelEvent* event)
{
    if (!surface_)
        return;
    auto mods = libraryModifiers(event->modifiers());
    double dx = 0, dy = 0;
    std::uint32_t word = mods << 1;
    if (!event->pixelDelta().isNull()) {
        dx = event->pixelDelta().x();
        dy = event->pixelDelta().y();
        word |= engine::scrollPrecision;
    } else {
        dx = event->angleDelta().x() / 120.0;
        dy = event->angleDelta().y() / 120.0;
    }
    surface_->mouseScroll(dx, dy, word);
    drawSurface();
    renderBurst(0.35);
    trace(QStringLiteral("scroll dx=%1 dy=%2 mods=0x%3").arg(shortest(dx), shortest(dy), hexBits(mods)));
    event->accept();
}

void SurfaceContainerView::trace(const QString& message) const
{
    if (debugInputLogging_)
        traceInput("SorinexSurface", message.toStdString());
}

void SurfaceContainerView::traceMouse(const QString& message)
{
    if (!debugInputLogging_)
        return;
    double now = uptime_.elapsed() / 1000.0;
    if (now - lastMouseLog_ < mouseLogInterval)
        return;
    lastMouseLog_ = now;
    trace(message);
}

} // namespace sorinex
