// A host for engine tests: records what the engine calls back with, and measures fonts at a
// fixed 8 x 16 pixels per cell so grid sizes are exact.
#pragma once

#include "Sorinex/engine/EngineApp.h"
#include "Sorinex/engine/EngineSurface.h"

#include <memory>
#include <string>
#include <vector>

namespace sorinex::engine::testing {

class FixedMetrics : public FontMetricsSource {
public:
    CellMetrics measure(const FontRequest& font) override
    {
        lastFont = font;
        int width = int(font.size * font.scale * 8 / 13);
        int height = int(font.size * font.scale * 16 / 13);
        return {width, height, height - 3};
    }
    FontRequest lastFont;
};

struct EngineTestHost {
    // `selectionClipboard`: the host has one, as X11 desktops do.
    explicit EngineTestHost(bool selectionClipboard = true)
    {
        config = EngineConfig::create();
        config->finalize();
        HostCallbacks callbacks;
        callbacks.userdata = this;
        callbacks.supportsSelectionClipboard = selectionClipboard;
        callbacks.wakeup = [this](void*) { ++wakeups; };
        callbacks.action = [this](EngineApp&, const Action& action) {
            actions.push_back(action);
            return true;
        };
        callbacks.readClipboard = [this](void*, ClipboardKind kind, ClipboardRequestId request) {
            clipboardReads.push_back(kind);
            lastRequest = request;
            return answerClipboard;
        };
        callbacks.confirmReadClipboard = [this](void*, const std::string& text, ClipboardRequestId request) {
            confirmations.push_back(text);
            lastRequest = request;
        };
        callbacks.write = [this](void*, const char* bytes, std::size_t count) { written.append(bytes, count); };
        callbacks.writeClipboard = [this](void*, ClipboardKind kind, const std::string& text) {
            clipboardWrites.emplace_back(kind, text);
        };
        app = EngineApp::create(std::move(callbacks), config.get());
        metrics = std::make_shared<FixedMetrics>();
        SurfaceConfig surfaceConfig;
        surfaceConfig.userdata = this;
        surfaceConfig.fontMetrics = metrics;
        surface = EngineSurface::create(app.get(), surfaceConfig);
        // 80 x 24 cells of 8 x 16 pixels.
        surface->setSize(640, 384);
    }

    std::string take()
    {
        auto out = std::move(written);
        written.clear();
        return out;
    }

    std::string row(int index) const { return surface->readText({0, index}, {surface->size().columns - 1, index}).value_or("<none>"); }

    std::unique_ptr<EngineConfig> config;
    std::unique_ptr<EngineApp> app;
    std::shared_ptr<FixedMetrics> metrics;
    std::unique_ptr<EngineSurface> surface;
    std::string written;
    int wakeups = 0;
    std::vector<Action> actions;
    std::vector<ClipboardKind> clipboardReads;
    std::vector<std::string> confirmations;
    std::vector<std::pair<ClipboardKind, std::string>> clipboardWrites;
    ClipboardRequestId lastRequest = 0;
    bool answerClipboard = true;
};

} // namespace sorinex::engine::testing
