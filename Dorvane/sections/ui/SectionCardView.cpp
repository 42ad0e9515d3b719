/*
 * Turns the items of a section card into widgets, in their order. The constructor sends each item
 * through itemWidget, which builds simple items itself and hands links, Secret keys and ConfigMap
 * keys to their own methods. Opening an object and revealing a Secret value run through the
 * callbacks in Actions, each of which may be empty. The reveal state is held outside and read only
 * while the widgets are built, whereas a ConfigMap value opens and closes within the card.
 */
#include "Dorvane/sections/ui/SectionCardView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatCell.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::sections::ui {

using components::ui::qs;

using namespace components::ui;
using components::SystemColor;

namespace {


// The well a revealed or opened value sits in: the quiet fill with a 6-point radius.
class ValueBox : public QFrame {
public:
    explicit ValueBox(QWidget* parent = nullptr) : QFrame(parent) {}

protected:
    // Paints only the rounded fill and skips the frame drawing of QFrame. The colour is derived
    // from the current palette at each paint, so it follows a palette change.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, DesignTokens::subtleFill(palette()));
    }
};

// Installs a row layout without outer margins on the owner; callers that want an inset set the
// margins afterwards.
QHBoxLayout* row(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The fixed width puts the values of different rows at the same left edge, and the top alignment
// keeps the key beside the first of several links.
TokenLabel* keyLabel(const std::string& key)
{
    auto* label = new TokenLabel(qs(key), DesignTokens::callout(), SystemColor::secondary);
    label->setFixedWidth(140);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

} // namespace

// The actions are stored before the loop runs, because building a Secret key already asks
// isRevealed.
SectionCardView::SectionCardView(const SectionCard& card, Actions actions, QWidget* parent)
    : ContentCard(qs(card.title), parent), actions_(std::move(actions))
{
    for (const auto& item : card.items)
        addContent(itemWidget(item));
}

// Tries the alternatives of the item one after another and returns a new widget without a parent,
// which the caller must place. An item that matches none of the tests becomes a divider, so a new
// alternative needs its own branch here.
QWidget* SectionCardView::itemWidget(const CardItem& item)
{
    if (const auto* chips = std::get_if<ChipRow>(&item)) {
        auto* widget = new QWidget;
        auto* layout = row(widget, 8);
        for (const auto& chip : chips->chips)
            layout->addWidget(new StatusChip(qs(chip.text), chip.severity));
        layout->addStretch(1);
        return widget;
    }
    if (const auto* stats = std::get_if<StatRow>(&item)) {
        auto* widget = new QWidget;
        auto* layout = row(widget, 16);
        layout->setContentsMargins(0, 4, 0, 4);
        for (const auto& cell : stats->cells)
            layout->addWidget(new StatCell(qs(cell.label), qs(cell.value)));
        layout->addStretch(1);
        return widget;
    }
    if (const auto* pair = std::get_if<KeyValueItem>(&item))
        return new KeyValueRow(qs(pair->key), qs(pair->value), pair->mono);
    if (const auto* links = std::get_if<LinkListItem>(&item))
        return linkList(*links);
    if (const auto* banner = std::get_if<BannerItem>(&item)) {
        auto* label = new TokenLabel(qs(banner->text), DesignTokens::callout(), SystemColor::primary);
        return new StatusBanner(banner->severity, true, label);
    }
    if (const auto* note = std::get_if<NoteItem>(&item)) {
        // Each style has to set the label, as it is used right after the switch; a new style needs
        // a case.
        TokenLabel* label = nullptr;
        switch (note->style) {
        case NoteItem::Style::secondary:
            label = new TokenLabel(qs(note->text), DesignTokens::callout(), SystemColor::secondary);
            break;
        case NoteItem::Style::monoSelectable:
            label = new TokenLabel(qs(note->text), DesignTokens::calloutMono(), SystemColor::primary);
            label->setSelectable(true);
            break;
        case NoteItem::Style::heading:
            label = new TokenLabel(qs(note->text), DesignTokens::calloutMonoMedium(), SystemColor::primary);
            label->setSelectable(true);
            break;
        case NoteItem::Style::errorText:
            label = new TokenLabel(qs(note->text), DesignTokens::captionMono(), SystemColor::secondary);
            label->setSelectable(true);
            break;
        }
        // Prose may wrap; a taint, a host or a quota name is one token and stays on its line.
        label->setWordWrap(note->style == NoteItem::Style::secondary || note->style == NoteItem::Style::errorText);
        label->setAccessibleName(qs(note->text));
        return label;
    }
    if (const auto* path = std::get_if<PathItem>(&item)) {
        auto* widget = new QWidget;
        auto* layout = row(widget, 8);
        layout->setContentsMargins(12, 0, 0, 0);
        layout->addWidget(new TokenLabel(qs(path->path), DesignTokens::calloutMono(), SystemColor::secondary));
        layout->addWidget(new TokenLabel(QStringLiteral("\u2192"), DesignTokens::callout(), SystemColor::tertiary));
        // A service wins over a resource. With neither, the row ends after the arrow.
        if (path->service)
            layout->addWidget(serviceLink(*path->service));
        else if (path->resource)
            layout->addWidget(new TokenLabel(qs(*path->resource), DesignTokens::calloutMono(), SystemColor::primary));
        layout->addStretch(1);
        return widget;
    }
    if (const auto* secret = std::get_if<SecretKeyItem>(&item))
        return secretKey(*secret);
    if (const auto* entry = std::get_if<ConfigMapKeyItem>(&item))
        return configMapKey(*entry);
    return new Divider;
}

// Serves both the backends of path items and the entries of link lists: a link, then its detail if
// there is one.
QWidget* SectionCardView::serviceLink(const SectionLink& link)
{
    auto* widget = new QWidget;
    auto* layout = row(widget, 4);
    // The target is copied because the card item may be gone when the link is clicked. The
    // callback is tested at the click, so a card built with empty actions, as the quotas card is,
    // shows links that do nothing.
    const OpenObjectTarget target = link.target;
    layout->addWidget(new ObjectLink(qs(link.title), [this, target] {
        if (actions_.open)
            actions_.open(target);
    }));
    if (link.detail)
        layout->addWidget(new TokenLabel(qs(*link.detail), DesignTokens::captionMono(), SystemColor::secondary));
    layout->addStretch(1);
    return widget;
}

QWidget* SectionCardView::linkList(const LinkListItem& item)
{
    auto* widget = new QWidget;
    auto* layout = row(widget, 12);
    layout->addWidget(keyLabel(item.key), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    for (const auto& link : item.links)
        column->addWidget(serviceLink(link));
    // The link column takes all the width left beside the fixed key label.
    layout->addLayout(column, 1);
    widget->setAccessibleName(qs(item.key));
    return widget;
}

// Lays out a header with name, size and buttons, and below it a note for a binary value, the value
// itself when revealed, or nothing when a text is hidden.
QWidget* SectionCardView::secretKey(const SecretKeyItem& item)
{
    // A binary value never counts as revealed, and without the callback every value stays hidden.
    const bool revealed = item.textual && actions_.isRevealed && actions_.isRevealed(item.key);
    auto* widget = new QWidget;
    // The value box spans the card.
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new TokenLabel(qs(item.key), DesignTokens::calloutMono(), SystemColor::primary));
    header->addWidget(new TokenLabel(qs(item.sizeText), DesignTokens::captionMono(), SystemColor::tertiary));
    header->addStretch(1);
    if (item.textual) {
        // Icon and help name what the next click does, not the current state: a revealed value
        // shows the struck eye and "Hide value".
        auto* reveal = new SymbolButton(revealed ? "eye.slash" : "eye", SystemColor::secondary, 14);
        const QString help = revealed ? QStringLiteral("Hide value") : QStringLiteral("Reveal value");
        reveal->setToolTip(help);
        reveal->setAccessibleName(help + QLatin1Char(' ') + qs(item.key));
        const std::string key = item.key;
        connect(reveal, &QToolButton::clicked, this, [this, key] {
            // The click only reports the key. This widget does not change by itself; the new state
            // appears once the card is built again.
            if (actions_.toggleReveal)
                actions_.toggleReveal(key);
        });
        header->addWidget(reveal);
    }
    auto* copy = new components::ui::CopyButton(qs(item.copyHelp), true);
    // The copy button is there for hidden and binary values too, so a value can be copied without
    // being shown.
    copy->setCopiedText(qs(item.copyText));
    copy->setAccessibleName(qs(item.copyHelp) + QLatin1Char(' ') + qs(item.key));
    header->addWidget(copy);
    column->addLayout(header);
    if (!item.textual) {
        column->addWidget(new TokenLabel(QStringLiteral("Binary value \u2014 copies as base64"), DesignTokens::caption(),
                                         SystemColor::tertiary));
    } else if (revealed) {
        auto* box = new ValueBox;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(8, 8, 8, 8);
        // The box shows the very string that the copy button uses, so the two cannot differ.
        auto* value = new TokenLabel(qs(item.copyText), DesignTokens::captionMono(), SystemColor::primary);
        value->setSelectable(true);
        value->setWordWrap(true);
        value->setAccessibleName(QStringLiteral("Value of ") + qs(item.key));
        boxLayout->addWidget(value);
        column->addWidget(box);
    }
    return widget;
}

// Without a value only the header with label and size is built. With one, the arrow in the header
// opens and closes a box below it.
QWidget* SectionCardView::configMapKey(const ConfigMapKeyItem& item)
{
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // Stays null for an entry without a value; the early return further down ends the method
    // before the pointer is used.
    QToolButton* disclosure = nullptr;
    if (item.value) {
        disclosure = new QToolButton;
        disclosure->setAutoRaise(true);
        disclosure->setCheckable(true);
        disclosure->setArrowType(Qt::RightArrow);
        disclosure->setAccessibleName(qs(item.label));
        header->addWidget(disclosure);
    }
    header->addWidget(new TokenLabel(qs(item.label), DesignTokens::calloutMono(), SystemColor::primary));
    header->addWidget(new TokenLabel(qs(item.sizeText), DesignTokens::captionMono(), SystemColor::tertiary));
    header->addStretch(1);
    column->addLayout(header);
    if (!item.value)
        return widget;

    auto* box = new ValueBox;
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    boxLayout->setSpacing(8);
    auto* value = new TokenLabel(qs(*item.value), DesignTokens::captionMono(), SystemColor::primary);
    value->setSelectable(true);
    value->setWordWrap(true);
    value->setAccessibleName(QStringLiteral("Value of ") + qs(item.label));
    // The value takes the spare width, and both parts align to the top, so the copy button stays
    // beside the first line of a long text.
    boxLayout->addWidget(value, 1, Qt::AlignTop);
    auto* copy = new components::ui::CopyButton(QStringLiteral("Copy value"), false);
    copy->setCopiedText(qs(*item.value));
    copy->setAccessibleName(QStringLiteral("Copy value ") + qs(item.label));
    boxLayout->addWidget(copy, 0, Qt::AlignTop);
    // The box starts closed to agree with the unchecked button and its right arrow; toggled fires
    // only on a change and would not correct a mismatch.
    box->setVisible(false);
    column->addWidget(box);
    // The box is the context object, so Qt drops the connection when the box is destroyed.
    connect(disclosure, &QToolButton::toggled, box, [box, disclosure](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        box->setVisible(open);
    });
    return widget;
}

} // namespace dorvane::sections::ui
