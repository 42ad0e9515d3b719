#include "Dorvane/components/ui/LabelsCard.h"

#include "Dorvane/components/ui/KeyValueRow.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace dorvane::components::ui;
using Entries = LabelsCard::Entries;
using dorvane::test::findByAccessibleName;

namespace {

Entries numbered(const std::string& prefix, int count)
{
    Entries entries;
    for (int i = 0; i < count; ++i)
        entries[prefix + std::to_string(i)] = "value-" + std::to_string(i);
    return entries;
}

QStringList shownKeys(LabelsCard& card)
{
    QStringList keys;
    for (KeyValueRow* row : card.findChildren<KeyValueRow*>()) {
        if (row->isVisibleTo(&card))
            keys << row->key();
    }
    return keys;
}

const Entries labels{{"app", "web-frontend"}, {"webhook", "enabled"}, {"tier", "frontend"}, {"team", "payments"},
                     {"version", "v2"}};
const Entries annotations{{"deployment.kubernetes.io/revision", "3"},
                          {"kubectl.kubernetes.io/restartedAt", "2026-12-15T10:00:00Z"},
                          {"checksum/config", "abc123"},
                          {"owner", "platform-team"}};

} // namespace

TEST(LabelsCard, ShowsTheFilterFromNineEntries)
{
    dorvane::test::uiApplication();
    LabelsCard eight(numbered("l", 5), numbered("a", 3));
    eight.show();
    EXPECT_EQ(findByAccessibleName<QLineEdit>(&eight, QStringLiteral("Filter labels and annotations"))
                  ->isVisibleTo(&eight),
              false);
    LabelsCard nine(numbered("l", 5), numbered("a", 4));
    nine.show();
    auto* field = findByAccessibleName<QLineEdit>(&nine, QStringLiteral("Filter labels and annotations"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisibleTo(&nine));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Filter keys and values"));
}

TEST(LabelsCard, DrawsNothingForAnObjectWithoutEntries)
{
    dorvane::test::uiApplication();
    QWidget host;
    LabelsCard card({}, {}, &host);
    host.show();
    EXPECT_FALSE(card.isVisible());
    card.setLabels({{"app", "web"}});
    EXPECT_TRUE(card.isVisible());
}

TEST(LabelsCard, TypingFiltersAndAMatchOnlyInAnnotationsForcesTheGroupOpen)
{
    dorvane::test::uiApplication();
    LabelsCard card(labels, annotations);
    card.resize(560, 600);
    card.show();
    auto* toggle = card.annotationsToggle();
    EXPECT_EQ(toggle->text(), QStringLiteral("4 annotations"));
    EXPECT_EQ(shownKeys(card), (QStringList{"app", "team", "tier", "version", "webhook"}));

    auto* field = findByAccessibleName<QLineEdit>(&card, QStringLiteral("Filter labels and annotations"));
    QTest::keyClicks(field, QStringLiteral("revision"));
    EXPECT_EQ(card.filter(), QStringLiteral("revision"));
    EXPECT_EQ(toggle->text(), QStringLiteral("1 of 4 annotations"));
    EXPECT_EQ(toggle->arrowType(), Qt::DownArrow);
    EXPECT_EQ(shownKeys(card), QStringList{"deployment.kubernetes.io/revision"});
    EXPECT_TRUE(findByAccessibleName<QToolButton>(&card, QStringLiteral("Clear filter"))->isVisibleTo(&card));

    // Closing it while the filter holds it open is remembered, and shows once the filter is cleared.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(card.annotationsExpanded());
    QTest::mouseClick(findByAccessibleName<QToolButton>(&card, QStringLiteral("Clear filter")), Qt::LeftButton);
    EXPECT_EQ(card.filter(), QString());
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
    EXPECT_EQ(toggle->text(), QStringLiteral("4 annotations"));
    EXPECT_FALSE(findByAccessibleName<QToolButton>(&card, QStringLiteral("Clear filter"))->isVisibleTo(&card));
}

TEST(LabelsCard, AFilterMatchingOnlyLabelsRemovesTheGroup)
{
    dorvane::test::uiApplication();
    LabelsCard card(labels, annotations);
    card.show();
    card.setFilter(QStringLiteral("web"));
    EXPECT_EQ(shownKeys(card), (QStringList{"app", "webhook"}));
    EXPECT_FALSE(card.annotationsToggle()->isVisibleTo(&card));
}

TEST(LabelsCard, OpeningTheGroupListsEveryAnnotation)
{
    dorvane::test::uiApplication();
    LabelsCard card(labels, annotations);
    card.resize(560, 600);
    card.show();
    QTest::mouseClick(card.annotationsToggle(), Qt::LeftButton);
    EXPECT_TRUE(card.annotationsExpanded());
    EXPECT_EQ(shownKeys(card).size(), 9);
}

TEST(LabelsCard, NewLabelsClearTheFilterButNewAnnotationsDoNot)
{
    dorvane::test::uiApplication();
    LabelsCard card(labels, annotations);
    card.show();
    card.setFilter(QStringLiteral("team"));
    card.setAnnotations({{"note", "x"}});
    EXPECT_EQ(card.filter(), QStringLiteral("team"));
    card.setLabels(labels);
    EXPECT_EQ(card.filter(), QStringLiteral("team")) << "equal labels are no change";
    card.setLabels({{"app", "db"}});
    EXPECT_EQ(card.filter(), QString());
}

TEST(LabelsCard, SaysWhenNothingMatches)
{
    dorvane::test::uiApplication();
    LabelsCard card(labels, {});
    card.show();
    card.setFilter(QStringLiteral("zzz"));
    EXPECT_TRUE(shownKeys(card).isEmpty());
    ASSERT_TRUE(card.content().noMatchText.has_value());
    QStringList texts;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&card))
            texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("No labels or annotations match “zzz”")));
}
