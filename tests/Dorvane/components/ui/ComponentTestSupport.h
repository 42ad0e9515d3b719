// What the view component tests share: the process's one application in the tests' look, the light
// and dark appearance with the contrast of a button's glyph, finding widgets by accessible name, and
// waiting for a condition.
#pragma once

#include "Dorvane/components/ui/DesignTokens.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Platform/ui/TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dorvane::test {

// The process's application, with the look every view test expects, whichever test made it.
inline QApplication& uiApplication()
{
    auto& app = processApplication();
    static const bool styled = [] {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QApplication::setPalette(components::ui::DesignTokens::lightPalette());
        return true;
    }();
    (void)styled;
    return app;
}

enum class Appearance { light, dark };

inline const char* appearanceName(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

// Gives a top-level widget the palette of the appearance, as the desktop would.
inline void applyAppearance(QWidget* widget, Appearance appearance)
{
    widget->setPalette(appearance == Appearance::dark ? components::ui::DesignTokens::darkPalette()
                                                      : components::ui::DesignTokens::lightPalette());
    widget->setAutoFillBackground(true);
}

// Saves the window in the light and then the dark appearance as <name>-light and <name>-dark, and
// leaves it light.
inline void saveInBothAppearances(QWidget* window, const QString& subfolder, const QString& name)
{
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(window, appearance);
        saveScreenshot(window, subfolder, name + QLatin1Char('-') + QString::fromUtf8(appearanceName(appearance)));
    }
    applyAppearance(window, Appearance::light);
}

// How far the glyph a button shows stands out from the button's face: the difference of their
// lightness, over the glyph's drawn pixels; 0 for a button without a glyph.
inline double glyphContrast(const QAbstractButton* button)
{
    const QImage glyph = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    double lightness = 0;
    int inked = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (const QColor pixel = glyph.pixelColor(x, y); pixel.alpha() > 128) {
                lightness += pixel.lightnessF();
                ++inked;
            }
    if (inked == 0)
        return 0;
    return std::abs(lightness / inked - button->palette().color(QPalette::Button).lightnessF());
}

// The buttons whose glyph does not stand out from their face in the light or the dark appearance
// of `window`, as "<text or accessible name> in <appearance>"; the window is left light.
inline std::vector<std::string> unreadableGlyphs(QWidget* window, const std::vector<QAbstractButton*>& buttons)
{
    std::vector<std::string> unreadable;
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(window, appearance);
        for (const auto* button : buttons)
            if (glyphContrast(button) <= 0.4)
                unreadable.push_back((button->text().isEmpty() ? button->accessibleName() : button->text()).toStdString() +
                                     " in " + appearanceName(appearance));
    }
    applyAppearance(window, Appearance::light);
    return unreadable;
}

// The widgets shown in `root` that run past its edges, by class and accessible name.
inline std::vector<std::string> widgetsPastEdges(QWidget* root)
{
    std::vector<std::string> cut;
    for (auto* child : root->findChildren<QWidget*>())
        if (child->isVisible() && !root->rect().contains(QRect(child->mapTo(root, QPoint(0, 0)), child->size())))
            cut.push_back(std::string(child->metaObject()->className()) + " " + child->accessibleName().toStdString());
    return cut;
}

// A window of the appearance holding `content` at `width`, laid out as a layout would size it:
// wrapped texts take the height they need at that width.
inline std::unique_ptr<QWidget> host(QWidget* content, int width, Appearance appearance = Appearance::light)
{
    auto window = std::make_unique<QWidget>();
    applyAppearance(window.get(), appearance);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 16, 16, 16);
    content->setParent(window.get());
    layout->addWidget(content);
    window->resize(width, window->hasHeightForWidth() ? window->heightForWidth(width) : window->sizeHint().height());
    window->show();
    layout->activate();
    QApplication::processEvents();
    return window;
}

// The first descendant of `root` (or root itself) of type T with the accessible name `name`.
template <typename T = QWidget>
T* findByAccessibleName(QWidget* root, const QString& name)
{
    if (auto* self = qobject_cast<T*>(root); self != nullptr && root->accessibleName() == name)
        return self;
    for (T* child : root->findChildren<T*>()) {
        if (child->accessibleName() == name)
            return child;
    }
    return nullptr;
}

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace dorvane::test
