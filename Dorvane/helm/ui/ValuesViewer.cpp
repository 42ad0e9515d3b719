#include "Dorvane/helm/ui/ValuesViewer.h"

#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/helm/HelmDetailContent.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/HelmWidgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::helm::ui {

using components::ui::DesignTokens;
using components::ui::qs;
using Source = HelmModel::ValuesSource;

ValuesViewer::ValuesViewer(std::shared_ptr<HelmModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QWidget(this);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(16, 8, 16, 8);
    toolbarLayout->setSpacing(12);
    auto* picker = new QWidget(toolbar);
    picker->setAccessibleName("Values source");
    picker->setMaximumWidth(260);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    for (const auto source : allValuesSources) {
        auto* button = new QToolButton(picker);
        button->setText(qs(rawValue(source)));
        button->setAccessibleName(qs(rawValue(source)));
        button->setCheckable(true);
        button->setAutoRaise(false);
        group->addButton(button);
        pickerLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, source] { model_->setValuesSource(source); });
        (source == Source::supplied ? supplied_ : defaults_) = button;
    }
    toolbarLayout->addWidget(picker);
    toolbarLayout->addStretch();
    copy_ = new components::ui::CopyButton("Copy values YAML", false, toolbar);
    toolbarLayout->addWidget(copy_);
    copy_->hide();
    layout->addWidget(toolbar);
    layout->addWidget(new components::ui::Divider(this));

    content_ = new QStackedWidget(this);
    progress_ = centredProgress(QString::fromUtf8(HelmDetailContent::decodingText), content_);
    content_->addWidget(progress_);
    placeholder_ = new components::ui::EmptyState({}, content_);
    content_->addWidget(placeholder_);
    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    textPage_ = scroll;
    text_ = new QLabel(scroll);
    text_->setAccessibleName("Values");
    text_->setFont(DesignTokens::calloutMono());
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(text_);
    content_->addWidget(textPage_);
    nothing_ = new QWidget(content_);
    content_->addWidget(nothing_);
    layout->addWidget(content_, 1);
}

void ValuesViewer::show(const HelmRevision& revision)
{
    const Source source = model_->valuesSource();
    supplied_->setChecked(source == Source::supplied);
    defaults_->setChecked(source == Source::defaults);
    const auto* state = model_->payloadState(revision);
    copy_->setVisible(false);
    if (showUnreadyPayload(state, content_, progress_, placeholder_))
        return;
    const auto text = model_->renderValues(revision, source);
    if (!text) {
        content_->setCurrentWidget(nothing_);
        return;
    }
    if (text->empty()) {
        const auto [title, description] = HelmDetailContent::emptyValues(source);
        placeholder_->setContent({qs(title), "slider.horizontal.3", qs(description), false});
        content_->setCurrentWidget(placeholder_);
        return;
    }
    text_->setText(qs(*text));
    copy_->setCopiedText(qs(*text));
    copy_->setVisible(true);
    content_->setCurrentWidget(textPage_);
}

} // namespace dorvane::helm::ui
