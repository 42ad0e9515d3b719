#include "Dorvane/components/ui/LiveContentCard.h"

#include "Dorvane/components/ui/ContentCard.h"

#include <QVBoxLayout>

namespace dorvane::components::ui {

LiveContentCard::LiveContentCard(const QString& title, QWidget* parent)
    : QWidget(parent), card_(new ContentCard(title, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
}

void LiveContentCard::follow(async::Signal<void()>& changed)
{
    changed_ = changed.connect([this] { render(); });
    render();
}

void LiveContentCard::setTitle(const QString& title) { card_->setTitle(title); }

QVBoxLayout* LiveContentCard::beginBody(BodyWidth width, int spacing)
{
    if (width == BodyWidth::full) {
        // The old texts go at once, not when the loop next runs, and the new body takes the card's width.
        if (body_) {
            body_->hide();
            body_->deleteLater();
        }
        body_ = new QWidget(card_);
        body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        delete body_;
        body_ = new QWidget;
    }
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

void LiveContentCard::placeBody()
{
    card_->addContent(body_);
    body_->show();
}

} // namespace dorvane::components::ui
