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
#include "Dorvane/helm/ui/ManifestDocumentBlock.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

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
    scroll_ = new QScrollArea(documentsPage_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    blocks_ = new QWidget(scroll_);
    blocksLayout_ = new QVBoxLayout(blocks_);
    blocksLayout_->setContentsMargins(12, 12, 12, 12);
    blocksLayout_->setSpacing(12);
    scroll_->setWidget(blocks_);
    pageLayout->addWidget(scroll_, 1);
    // Blocks come into view by scrolling, by a taller viewport, or by blocks above them shrinking
    // as they are built; each of these moves or resizes the blocks' widget.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ManifestViewer::queueBuildInView);
    scroll_->viewport()->installEventFilter(this);
    blocks_->installEventFilter(this);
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
    // A revision's documents and manifest do not change: only another revision refills the page.
    if (filledFor_ != revision.uid) {
        count_->setText(qs(HelmDetailContent::renderedCountText(docs->size())));
        const auto text = model_->manifestText(revision);
        copy_->setVisible(text.has_value());
        copy_->setCopiedText(text ? qs(*text) : QString());
        fillDocuments(revision);
    }
    content_->setCurrentWidget(documentsPage_);
}

void ManifestViewer::fillDocuments(const HelmRevision& revision)
{
    while (auto* item = blocksLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    documentBlocks_.clear();
    for (const auto& doc : *model_->manifestDocuments(revision)) {
        auto* block = new ManifestDocumentBlock(doc, blocks_);
        blocksLayout_->addWidget(block);
        documentBlocks_.push_back(block);
    }
    blocksLayout_->addStretch();
    filledFor_ = revision.uid;
    scroll_->verticalScrollBar()->setValue(0);
    queueBuildInView();
}

std::size_t ManifestViewer::builtBlockCount() const
{
    return std::size_t(std::count_if(documentBlocks_.begin(), documentBlocks_.end(),
                                     [](const ManifestDocumentBlock* block) { return block->isBuilt(); }));
}

bool ManifestViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        queueBuildInView();
    return QWidget::eventFilter(watched, event);
}

void ManifestViewer::queueBuildInView()
{
    if (buildQueued_)
        return;
    buildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        buildQueued_ = false;
        buildInView();
    });
}

void ManifestViewer::buildInView()
{
    if (documentBlocks_.empty() || !scroll_->isVisible())
        return;
    blocksLayout_->activate();
    // One viewport of blocks ahead either way, so that a scroll lands on built blocks.
    const int reach = scroll_->viewport()->height();
    const int top = scroll_->verticalScrollBar()->value() - reach;
    const int bottom = scroll_->verticalScrollBar()->value() + 2 * reach;
    // The blocks lie top to bottom: the first one reaching into the band, then on while they start in it.
    auto first = std::lower_bound(documentBlocks_.begin(), documentBlocks_.end(), top,
                                  [](const ManifestDocumentBlock* block, int y) { return block->geometry().bottom() < y; });
    for (auto it = first; it != documentBlocks_.end() && (*it)->geometry().top() <= bottom; ++it)
        (*it)->build();
}

} // namespace dorvane::helm::ui
