#include "Dorvane/details/ui/DisclosureGroup.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace dorvane::details::ui {
namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using namespace dorvane::test;

// The drawn pixel that stands out most from the background: the title's ink.
QColor strongestInk(QWidget* widget, const QColor& background)
{
    const QImage image = widget->grab().toImage();
    QColor strongest = background;
    double best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double distance = std::abs(pixel.lightnessF() - background.lightnessF());
            if (distance > best) {
                best = distance;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

// The title reads in the text colour of the appearance it is shown in, also after a switch.
TEST(DisclosureGroup, TheTitleIsDrawnInTheTextColourOfEitherAppearance)
{
    uiApplication();
    auto* group = new DisclosureGroup(QStringLiteral("All diagnostics (4)"), DesignTokens::caption());
    group->addContent(new QLabel(QStringLiteral("Container b: CrashLoopBackOff")));
    auto window = host(group, 320, Appearance::light);
    for (const auto appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        applyAppearance(window.get(), appearance);
        QApplication::processEvents();
        const QPalette& palette = window->palette();
        const QColor text = DesignTokens::color(SystemColor::primary, palette);
        const QColor ink = strongestInk(group->toggle(), palette.color(QPalette::Window));
        EXPECT_NEAR(ink.lightnessF(), text.lightnessF(), 0.12)
            << appearanceName(appearance) << ": title drawn in " << ink.name().toStdString() << ", text is "
            << text.name().toStdString();
    }
    saveInBothAppearances(window.get(), "details", "disclosure-group-closed");
    QTest::mouseClick(group->toggle(), Qt::LeftButton);
    EXPECT_TRUE(group->isExpanded());
    window->resize(320, window->sizeHint().height());
    saveInBothAppearances(window.get(), "details", "disclosure-group-open");
}

} // namespace
} // namespace dorvane::details::ui
