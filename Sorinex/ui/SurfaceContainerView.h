// The widget that hosts one engine surface with host-managed I/O: it feeds the surface the remote
// side's output, draws it with QPainter from a glyph cache, turns keys, mouse and wheel into
// engine input (selecting text among it), offers Copy, Paste and Select All, and hands what the
// terminal produces to its controller's onTransportWrite.
// Main thread only; every deferred step and controller hook holds the view weakly.
#pragma once

#include "Sorinex/SorinexTerminalAppearance.h"
#include "Sorinex/SorinexTerminalController.h"
#include "Sorinex/SorinexTerminalSize.h"
#include "Sorinex/engine/EngineSurface.h"
#include "Sorinex/ui/GlyphCache.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QMimeData;

namespace sorinex {

class SorinexRuntime;

enum class RenderTimerMode { active, focusedIdle };

class SurfaceContainerView : public QWidget {
    Q_OBJECT

public:
    static constexpr double activeRenderInterval = 1.0 / 30;
    static constexpr double idleFocusedRenderInterval = 0.5;
    static constexpr double mouseLogInterval = 0.05;
    // Output kept while the surface cannot take it yet; the oldest bytes go past this.
    static constexpr std::size_t pendingOutputLimit = 4 << 20;

    explicit SurfaceContainerView(SorinexRuntime& runtime, QWidget* parent = nullptr);
    ~SurfaceContainerView() override;

    void bind(const std::shared_ptr<SorinexTerminalController>& controller);
    void feedOutput(std::string_view bytes);
    void forwardTransportWrite(const std::string& bytes);

    const SorinexTerminalAppearance& terminalAppearance() const { return terminalAppearance_; }
    // Stores the requested appearance and applies what changed (not forced).
    void setTerminalAppearance(const SorinexTerminalAppearance& appearance);
    void applyAppearance(bool force);

    void activateAndFocus();
    std::optional<std::string> visibleText() const;
    void reportSize();
    void updateSurfaceSize();
    void renderBurst(double seconds);
    void stopRenderTimer();
    bool performBindingAction(const std::string& action);
    bool pasteFromClipboard();
    // The selected text to the clipboard; false when nothing is selected.
    bool copyToClipboard();
    void selectAll();

    // The clipboard side, called by the runtime's callbacks.
    std::optional<std::string> pasteboardText(const QMimeData* data) const;
    void completeClipboardRequest(const std::string& text, engine::ClipboardRequestId request, bool confirmed);

    // For the host and tests.
    engine::EngineSurface* surface() const { return surface_.get(); }
    bool isIOReady() const { return surfaceIOReady_; }
    std::optional<RenderTimerMode> renderTimerMode() const { return renderTimerMode_; }
    const std::optional<SorinexTerminalSize>& lastReportedSize() const { return lastReportedSize_; }
    QColor layerBackground() const { return layerBackground_; }
    bool debugInputLogging() const { return debugInputLogging_; }
    const GlyphCache& glyphCache() const { return *glyphs_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void scheduleSurfaceCreation();
    void createSurface();
    void scheduleLayoutPasses();
    void scheduleIOReady();
    void flushPendingOutput();
    void applyLayerBackground();
    bool systemPrefersDark() const;
    void scheduleFontSizeAction();
    void setRenderTimer(RenderTimerMode mode, double interval);
    void renderTick();
    void drawSurface();
    void sendKey(QKeyEvent* event, engine::KeyAction action);
    void mouseButtonDown(QMouseEvent* event);
    void mouseButtonUp(QMouseEvent* event);
    void updateMousePosition(QMouseEvent* event);
    int countClick(const QMouseEvent& event);
    void trace(const QString& message) const;
    void traceMouse(const QString& message);
    double scale() const;

    SorinexRuntime& runtime_;
    std::shared_ptr<GlyphCache> glyphs_ = std::make_shared<GlyphCache>();
    std::unique_ptr<engine::EngineSurface> surface_;
    bool surfaceCreationScheduled_ = false;
    bool surfaceIOReady_ = false;
    std::string pendingOutput_;
    QTimer renderTimer_;
    std::optional<RenderTimerMode> renderTimerMode_;
    std::chrono::steady_clock::time_point renderBurstDeadline_{};
    std::weak_ptr<SorinexTerminalController> controller_;
    std::optional<SorinexTerminalSize> lastReportedSize_;
    SorinexTerminalAppearance lastAppliedAppearance_;
    bool debugInputLogging_;
    QElapsedTimer uptime_;
    double lastMouseLog_ = 0;
    // The press series of a double or triple click: its button, place, time and length.
    Qt::MouseButton lastPressButton_ = Qt::NoButton;
    QPointF lastPressPoint_;
    quint64 lastPressTime_ = 0;
    int clickCount_ = 0;
    bool buttonHeld_ = false;
    SorinexTerminalAppearance terminalAppearance_;
    QColor layerBackground_ = Qt::black;
};

} // namespace sorinex
