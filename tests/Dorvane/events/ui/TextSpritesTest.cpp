// A text's sprite is drawn once and copied after that, while everything it was drawn from stays;
// a change of any of it draws another, and a sprite shown again is kept past the next generation.
#include "Dorvane/events/ui/TextSprites.h"

#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dorvane::events::ui {
namespace {

TextSprites::Key keyOf(QString text)
{
    static const QFont font;
    return {&font, std::move(text), 0, QSize(60, 16), QPointF(3, 2.5), qRgb(20, 20, 20), qRgb(250, 250, 250), 1};
}

TEST(TextSprites, ASpriteIsDrawnOnceUntilWhatItWasDrawnFromChanges)
{
    test::uiApplication();
    TextSprites sprites;
    int draws = 0;
    const auto spriteOf = [&](const TextSprites::Key& key) {
        return sprites.sprite(key, [&](QPainter& painter) {
            ++draws;
            painter.drawText(key.origin, key.text);
        });
    };
    const auto base = keyOf("BackOff");
    const QPixmap first = spriteOf(base);
    EXPECT_EQ(first.size(), QSize(60, 16));
    EXPECT_EQ(first.toImage().pixel(0, 0), qRgb(250, 250, 250)) << "filled with its ground";
    spriteOf(base);
    EXPECT_EQ(draws, 1);

    struct Change {
        const char* name;
        std::function<void(TextSprites::Key&)> apply;
    };
    static const QFont otherFont;
    const Change changes[] = {
        {"font", [](TextSprites::Key& key) { key.font = &otherFont; }},
        {"text", [](TextSprites::Key& key) { key.text = "Pulling"; }},
        {"wrap width", [](TextSprites::Key& key) { key.wrapWidth = 300; }},
        {"size", [](TextSprites::Key& key) { key.size = QSize(61, 16); }},
        {"origin", [](TextSprites::Key& key) { key.origin = QPointF(3, 3); }},
        {"ink", [](TextSprites::Key& key) { key.ink = qRgb(200, 0, 0); }},
        {"ground", [](TextSprites::Key& key) { key.ground = qRgb(30, 30, 30); }},
        {"pixel ratio", [](TextSprites::Key& key) { key.ratio = 2; }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        auto key = base;
        change.apply(key);
        const int before = draws;
        const QPixmap drawn = spriteOf(key);
        EXPECT_EQ(draws, before + 1);
        EXPECT_EQ(drawn.deviceIndependentSize(), QSizeF(key.size));
        EXPECT_EQ(drawn.toImage().pixel(0, 0), QColor::fromRgba(key.ground).rgb());
    }
}

TEST(TextSprites, ASpriteShownAgainOutlivesTheGenerationAfterIt)
{
    test::uiApplication();
    TextSprites sprites;
    int draws = 0;
    const auto show = [&](const QString& text) {
        sprites.sprite(keyOf(text), [&](QPainter&) { ++draws; });
    };
    // 60 × 16 pixels of 4 bytes: a generation holds this many.
    const int perGeneration = int(TextSprites::bytesKept / (60 * 16 * 4));
    const auto fillAGeneration = [&](const QString& prefix) {
        for (int i = 0; i < perGeneration; ++i)
            show(prefix + QString::number(i));
    };
    show("kept");
    show("dropped");
    fillAGeneration("a"); // both now of the older generation
    const int drawnBefore = draws;
    show("kept");
    EXPECT_EQ(draws, drawnBefore) << "the older generation lost a sprite";
    fillAGeneration("b"); // the older generation goes
    show("kept");
    EXPECT_EQ(draws, drawnBefore + perGeneration) << "a sprite shown again was drawn anew";
    show("dropped");
    EXPECT_EQ(draws, drawnBefore + perGeneration + 1) << "a sprite not shown for two generations was kept";
}

} // namespace
} // namespace dorvane::events::ui
