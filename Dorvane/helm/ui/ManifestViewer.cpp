#include "Dorvane/helm/ui/ManifestViewer.h"

#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/helm/HelmDetailContent.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/HelmWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

// A document's text on the quaternary fill, in a rounded rectangle.
class DocumentText : public QLabel {
public:
    DocumentText(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setFont(DesignTokens::calloutMono());
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContentsMargins(8, 8, 8, 8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, DesignTokens::subtleFill(palette()));
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

ManifestViewer::ManifestViewer(std::shared_ptr<HelmModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new QStackedWidget(this);
    progress_ = centredProgress(QString::fromUtf8(HelmDetailContent::decodingText), content_);
    content_->addWidget(progress_);
    placeholder_ = new components::ui::EmptyState({}, content_);
    content_->addWidget(placeholder_);

    documentsPage_ = new QWidget(content_);
    auto* pageLayout = new QVBoxLayout(documentsPage_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto* toolbar = new QWidget(documentsPage_);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(16, 8, 16, 8);
    toolbarLayout->setSpacing(12);
    count_ = new components::ui::TokenLabel({}, DesignTokens::caption2(), SystemColor::tertiary, toolbar);
    count_->setAccessibleName("Rendered objects");
    toolbarLayout->addWidget(count_);
    toolbarLayout->addStretch();
    copy_ = new components::ui::CopyButton("Copy full manifest", false, toolbar);
    toolbarLayout->addWidget(copy_);
    copy_->hide();
    pageLayout->addWidget(toolbar);
    pageLayout->addWidget(new components::ui::Divider(documentsPage_));
    auto* scroll = new QScrollArea(documentsPage_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    blocks_ = new QWidget(scroll);
    blocksLayout_ = new QVBoxLayout(blocks_);
    blocksLayout_->setContentsMargins(12, 12, 12, 12);
    blocksLayout_->setSpacing(12);
    scroll->setWidget(blocks_);
    pageLayout->addWidget(scroll, 1);
    content_->addWidget(documentsPage_);
    nothing_ = new QWidget(content_);
    content_->addWidget(nothing_);
    layout->addWidget(content_);
}

void ManifestViewer::show(const HelmRevision& revision)
{
    const auto* state = model_->payloadState(revision);
    if (showUnreadyPayload(state, content_, progress_, placeholder_))
        return;
    const auto* docs = model_->manifestDocuments(revision);
    if (!docs) {
        content_->setCurrentWidget(nothing_);
        return;
    }
    if (docs->empty()) {
        placeholder_->setContent({"Empty manifest", "doc", "This revision rendered no objects.", false});
        content_->setCurrentWidget(placeholder_);
        return;
    }
    count_->setText(qs(HelmDetailContent::renderedCountText(docs->size())));
    const auto text = model_->manifestText(revision);
    copy_->setVisible(text.has_value());
    copy_->setCopiedText(text ? qs(*text) : QString());
    if (filledFor_ != revision.uid)
        fillDocuments(revision);
    content_->setCurrentWidget(documentsPage_);
}

void ManifestViewer::fillDocuments(const HelmRevision& revision)
{
    while (auto* item = blocksLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& doc : *model_->manifestDocuments(revision)) {
        auto* block = new QWidget(blocks_);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(4);
        auto* heading = new QWidget(block);
        auto* headingLayout = new QVBoxLayout(heading);
        headingLayout->setContentsMargins(0, 0, 0, 0);
        headingLayout->setSpacing(1);
        headingLayout->addWidget(
            new components::ui::TokenLabel(qs(doc.title()), DesignTokens::headline(), SystemColor::primary, heading));
        if (doc.showsSourceLine())
            headingLayout->addWidget(
                new components::ui::TokenLabel(qs(*doc.source), DesignTokens::caption2(), SystemColor::tertiary, heading));
        blockLayout->addWidget(heading);
        blockLayout->addWidget(new DocumentText(qs(doc.text), block));
        blocksLayout_->addWidget(block);
    }
    blocksLayout_->addStretch();
    filledFor_ = revision.uid;
}

} // namespace dorvane::helm::ui
