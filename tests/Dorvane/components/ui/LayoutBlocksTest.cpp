#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/EmptyState.h"

#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace dorvane::components::ui;
using dorvane::test::findByAccessibleName;

namespace {

QStringList visibleTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

TEST(EmptyState, ShowsOnlyImageAndTitleWithoutTexts)
{
    dorvane::test::uiApplication();
    EmptyState state({.title = QStringLiteral("No pods"), .systemImage = QStringLiteral("cube")});
    EXPECT_EQ(visibleTexts(&state), QStringList{QStringLiteral("No pods")});
    EXPECT_EQ(state.primaryButton(), nullptr);
    EXPECT_EQ(state.secondaryButton(), nullptr);
    EXPECT_TRUE(state.findChildren<QPushButton*>().isEmpty());
}

TEST(EmptyState, AShortTitleSetLaterStaysOnOneWholeLine)
{
    dorvane::test::uiApplication();
    EmptyState state({});
    state.resize(960, 400);
    state.show();
    state.setContent({.title = QStringLiteral("No deployments in shop"), .systemImage = QStringLiteral("square.dashed")});
    QApplication::processEvents();
    auto* title = findByAccessibleName<QLabel>(&state, QStringLiteral("No deployments in shop"));
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
}

TEST(EmptyState, ShowsDescriptionDetailAndTheButtonsWhoseActionsAreGiven)
{
    dorvane::test::uiApplication();
    int primary = 0;
    int secondary = 0;
    EmptyState state({
        .title = QStringLiteral("No results"),
        .systemImage = QStringLiteral("magnifyingglass"),
        .description = QStringLiteral("Nothing matches “web”."),
        .detail = QStringLiteral("app=web,tier!=cache"),
        .actionTitle = QStringLiteral("Clear filter"),
        .action = [&] { ++primary; },
        .secondaryActionTitle = QStringLiteral("Show all namespaces"),
        .secondaryAction = [&] { ++secondary; },
    });
    EXPECT_EQ(visibleTexts(&state), (QStringList{QStringLiteral("No results"), QStringLiteral("Nothing matches “web”."),
                                                 QStringLiteral("app=web,tier!=cache")}));
    auto* clear = findByAccessibleName<QPushButton>(&state, QStringLiteral("Clear filter"));
    auto* all = findByAccessibleName<QPushButton>(&state, QStringLiteral("Show all namespaces"));
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    QTest::mouseClick(all, Qt::LeftButton);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 2);
}

TEST(EmptyState, ATitleWithoutItsActionShowsNoButton)
{
    dorvane::test::uiApplication();
    int secondary = 0;
    EmptyState state({
        .title = QStringLiteral("Watch failed"),
        .systemImage = QStringLiteral("exclamationmark.triangle"),
        .actionTitle = QStringLiteral("Retry"),
        .secondaryActionTitle = QStringLiteral("Dismiss"),
        .secondaryAction = [&] { ++secondary; },
    });
    EXPECT_EQ(state.primaryButton(), nullptr);
    ASSERT_NE(state.secondaryButton(), nullptr);
    EXPECT_EQ(state.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(findByAccessibleName<QPushButton>(&state, QStringLiteral("Retry")), nullptr);
}

TEST(EmptyState, KeepsItsTextsWithinTheirWidthAndCentred)
{
    dorvane::test::uiApplication();
    EmptyState state({
        .title = QStringLiteral("Events access denied"),
        .systemImage = QStringLiteral("lock"),
        .description = QStringLiteral("events is forbidden: User \"dev\" cannot list resource \"events\" in API group "
                                      "\"\" in the namespace \"kube-system\" because no role grants it."),
        .mono = true,
    });
    state.resize(800, 500);
    state.show();
    QApplication::processEvents();
    for (QLabel* label : state.findChildren<QLabel*>()) {
        EXPECT_LE(label->width(), 360) << label->text().toStdString();
        const int centre = label->mapTo(&state, label->rect().center()).x();
        EXPECT_NEAR(centre, state.width() / 2, 2) << label->text().toStdString();
    }
}

TEST(ContentCard, StacksTitleAndContentWithItsPadding)
{
    dorvane::test::uiApplication();
    ContentCard card(QStringLiteral("Details"));
    auto* first = new QLabel(QStringLiteral("first"));
    auto* second = new QLabel(QStringLiteral("second"));
    card.addContent(first);
    card.addContent(second);
    card.resize(400, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    EXPECT_EQ(card.title(), QStringLiteral("Details"));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Details"));
    auto* title = findByAccessibleName<QLabel>(&card, QStringLiteral("Details"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry().topLeft(), QPoint(12, 12));
    EXPECT_EQ(first->geometry().left(), 12);
    EXPECT_EQ(first->geometry().top(), title->geometry().bottom() + 1 + 8);
    EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1 + 8);
    EXPECT_EQ(card.height() - second->geometry().bottom() - 1, 12);
}

// A row whose message wraps is laid out at the card's width, so every line of it shows; a short
// label keeps its own width at the leading edge.
TEST(ContentCard, AWrappingRowShowsEveryLine)
{
    dorvane::test::uiApplication();
    ContentCard card(QStringLiteral("Conditions"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("!")));
    auto* message = new QLabel(QStringLiteral(
        "The node was low on resource: memory. Threshold quantity: 100Mi, available: 68540Ki. Container app was "
        "using 1837012Ki, request is 512Mi, has larger consumption of memory."));
    message->setWordWrap(true);
    layout->addWidget(message, 1);
    card.addContent(row);
    auto* shortLabel = new QLabel(QStringLiteral("short"));
    card.addContent(shortLabel);
    card.resize(420, card.heightForWidth(420));
    card.show();
    QApplication::processEvents();
    EXPECT_GE(row->width(), 420 - 24);
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line is cut";
    EXPECT_GT(message->height(), message->fontMetrics().lineSpacing() * 2);
    EXPECT_EQ(shortLabel->width(), shortLabel->sizeHint().width());
}
