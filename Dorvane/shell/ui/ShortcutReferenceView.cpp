#include "Dorvane/shell/ui/ShortcutReferenceView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::shell::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;


QWidget* sectionWidget(const ShortcutCatalog::Section& section, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title = new TokenLabel(qs(section.title), DesignTokens::captionSemibold(), SystemColor::secondary, widget);
    title->setAccessibleName(qs(section.title));
    layout->addWidget(title);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(4);
    rows->setColumnMinimumWidth(0, 76);
    const QFont chipFont = DesignTokens::calloutMonoMedium();
    QColor chipFill = DesignTokens::subtleFill(parent->palette());
    chipFill.setAlphaF(std::min(1.0F, chipFill.alphaF() * 2));
    const QString chipStyle = QStringLiteral("QLabel#keyChip { padding: 2px 6px; border-radius: 5px; background: %1; }")
                                  .arg(chipFill.name(QColor::HexArgb));
    int row = 0;
    for (const auto& item : section.items) {
        auto* chip = new QLabel(ShortcutReferenceView::shownKeys(item), widget);
        chip->setFont(chipFont);
        chip->setObjectName("keyChip");
        chip->setStyleSheet(chipStyle);
        auto* label = new TokenLabel(qs(item.label), DesignTokens::callout(), SystemColor::primary, widget);
        label->setAccessibleName(qs(item.spoken) + ", " + qs(item.label));
        chip->setAccessibleName(label->accessibleName());
        rows->addWidget(chip, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        rows->addWidget(label, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);
    return widget;
}

} // namespace

QString ShortcutReferenceView::shownKeys(const ShortcutCatalog::Item& item)
{
    if (!item.chord)
        return qs(item.keys);
    return QKeySequence(qs(item.keys), QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

ShortcutReferenceView::ShortcutReferenceView(const ShortcutCatalog& catalog, QWidget* parent) : QFrame(parent)
{
    setAccessibleName("Keyboard Shortcuts");
    setObjectName("shortcutPanel");
    setFixedWidth(640);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet("QFrame#shortcutPanel { border: 1px solid palette(mid); border-radius: 14px;"
                  " background: palette(window); }");
    DesignTokens::castOverlayShadow(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new TokenLabel("Keyboard Shortcuts", DesignTokens::title3Semibold(), SystemColor::primary, this);
    header->addWidget(title);
    header->addStretch();
    auto* hint = new TokenLabel(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText) + " to close",
                                DesignTokens::caption(), SystemColor::secondary, this);
    hint->setAccessibleName("Escape closes");
    header->addWidget(hint);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(480);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(24);
    QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
    const auto& sections = catalog.sections();
    // The first half of the sections on the left, the rest on the right.
    const std::size_t leftCount = (sections.size() + 1) / 2;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        auto* target = column[i < leftCount ? 0 : 1];
        target->setSpacing(16);
        target->addWidget(sectionWidget(sections[i], body));
    }
    for (auto* c : column) {
        c->addStretch();
        columns->addLayout(c, 1);
    }
    columns->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    layout->addWidget(scroll);
    body->adjustSize();
    scroll->setMinimumHeight(std::min(480, body->sizeHint().height()));
}

void ShortcutReferenceView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ShortcutReferenceView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

ShortcutOverlay::ShortcutOverlay(const ShortcutCatalog& catalog, QWidget* parent)
    : ScrimOverlay(new ShortcutReferenceView(catalog), parent)
{
    setAccessibleName("Keyboard shortcut reference");
    panel_ = static_cast<ShortcutReferenceView*>(content());
    connect(panel_, &ShortcutReferenceView::closeRequested, this, &ShortcutOverlay::closeRequested);
    follow(false);
}

void ShortcutOverlay::place()
{
    panel_->adjustSize();
    const QSize size(panel_->width(), std::min(panel_->sizeHint().height(), std::max(120, height() - 48)));
    panel_->resize(size);
    panel_->move((width() - size.width()) / 2, std::max(24, (height() - size.height()) / 2));
}

} // namespace dorvane::shell::ui
