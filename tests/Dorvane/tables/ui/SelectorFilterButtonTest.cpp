#include "Dorvane/tables/ui/SelectorFilterButton.h"

#include "Dorvane/components/ui/Popover.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace dorvane;
using namespace dorvane::components::ui;
using dorvane::tables::ui::SelectorFilterButton;
using namespace dorvane::test;

class SelectorFilterButtonTest : public UiSessionBench {
protected:
    void build()
    {
        connect();
        window = std::make_unique<QWidget>();
        applyAppearance(window.get(), Appearance::light);
        auto* row = new QHBoxLayout(window.get());
        button = new SelectorFilterButton(session, window.get());
        row->addWidget(button);
        row->addStretch(1);
        window->resize(360, 40);
        window->show();
    }

    std::unique_ptr<QWidget> window;
    SelectorFilterButton* button = nullptr;
};

TEST_F(SelectorFilterButtonTest, ApplySetsBothSelectorsAndTheButtonNamesThem)
{
    build();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Label / field selectors"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isEditorShown());
    EXPECT_EQ(button->labelField()->text(), QString());
    EXPECT_FALSE(button->clearButton()->isEnabled());
    QTest::keyClicks(button->labelField(), QStringLiteral("app=web"));
    QTest::keyClicks(button->fieldField(), QStringLiteral("status.phase=Running"));
    EXPECT_TRUE(button->clearButton()->isEnabled());
    saveScreenshot(button->editor(), "components", "selector-editor-light");
    QTest::keyClick(button->fieldField(), Qt::Key_Return); // Return applies, as Apply does
    EXPECT_FALSE(button->isEditorShown());
    EXPECT_EQ(session->labelSelector(), "app=web");
    EXPECT_EQ(session->fieldSelector(), "status.phase=Running");
    EXPECT_EQ(button->toolTip(), QStringLiteral("Active: -l app=web  --field-selector status.phase=Running"));

    // Both empty while the session has selectors: Clear is there to remove them.
    button->setEditorShown(true);
    EXPECT_EQ(button->labelField()->text(), QStringLiteral("app=web"));
    button->labelField()->clear();
    button->fieldField()->clear();
    EXPECT_TRUE(button->clearButton()->isEnabled());
    QTest::mouseClick(button->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(button->isEditorShown());
    EXPECT_EQ(session->labelSelector(), std::nullopt);
    EXPECT_EQ(session->fieldSelector(), std::nullopt);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Label / field selectors"));
}

TEST_F(SelectorFilterButtonTest, DismissingDiscardsTheEditsAndSpacesMeanNoSelector)
{
    build();
    session->applySelectors(std::string("tier=cache"), std::nullopt);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Active: -l tier=cache")); // set elsewhere, followed here
    button->setEditorShown(true);
    button->labelField()->setText(QStringLiteral("never=applied"));
    button->editor()->hide(); // a click outside the popover
    EXPECT_FALSE(button->isEditorShown());
    EXPECT_EQ(session->labelSelector(), "tier=cache");
    button->setEditorShown(true);
    EXPECT_EQ(button->labelField()->text(), QStringLiteral("tier=cache"));

    button->labelField()->setText(QStringLiteral("   "));
    QTest::mouseClick(button->applyButton(), Qt::LeftButton);
    EXPECT_EQ(session->labelSelector(), std::nullopt);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Label / field selectors"));

    // Nothing typed and nothing set: Clear is off, Apply still closes.
    button->setEditorShown(true);
    EXPECT_FALSE(button->clearButton()->isEnabled());
    applyAppearance(button->editor(), Appearance::dark);
    saveScreenshot(button->editor(), "components", "selector-editor-dark");
    QTest::mouseClick(button->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(button->isEditorShown());
}
