/*
 * Turns a session's phase, context list and current context name into one of two stacked pages, a
 * progress page or a placeholder with up to two buttons. The constructor builds both pages once,
 * subscribes refresh() to the three session signals and then runs it once by hand, so the opening
 * state and later changes take the same path. ConnectionStateContent::of makes the decision as a
 * plain value; refresh() compares that value with the last one and only then writes to the
 * widgets.
 */
#include "Dorvane/shell/ui/ConnectionStateView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::shell::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;


TokenLabel* centredLabel(const QFont& font, QWidget* parent)
{
    auto* label = new TokenLabel(QString(), font, SystemColor::secondary, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setSelectable(true);
    return label;
}

} // namespace

ConnectionStateView::ConnectionStateView(std::shared_ptr<ClusterSession> session, std::function<void()> searchContexts,
                                         QWidget* parent)
    : QWidget(parent), session_(std::move(session)), searchContexts_(std::move(searchContexts))
{
    setAccessibleName("Connection state");
    pages_ = new QStackedLayout(this);

    progressPage_ = new QWidget(this);
    auto* progress = new QVBoxLayout(progressPage_);
    progress->setContentsMargins(24, 24, 24, 24);
    progress->setSpacing(8);
    progress->addStretch();
    auto* bar = new QProgressBar(progressPage_);
    // An equal minimum and maximum of 0 puts QProgressBar in its busy state, which moves without
    // claiming a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setAccessibleName("Progress");
    progress->addWidget(bar, 0, Qt::AlignHCenter);
    progressTitle_ = centredLabel(DesignTokens::title3(), progressPage_);
    progress->addWidget(progressTitle_);
    progressSubtitle_ = centredLabel(DesignTokens::captionMono(), progressPage_);
    progressSubtitle_->setColor(SystemColor::tertiary);
    progress->addWidget(progressSubtitle_);
    progress->addStretch();
    pages_->addWidget(progressPage_);

    placeholder_ = new components::ui::EmptyState({}, this);
    pages_->addWidget(placeholder_);

    // The pages are built before this point because refresh() writes to them. The scoped
    // connections belong to the view, so a session that others keep alive stops calling `this`
    // once the view is gone.
    connections_.emplace_back(session_->phaseChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_->contextsChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_->currentContextNameChanged.connect([this] { refresh(); }));
    refresh();
}

ConnectionStateView::~ConnectionStateView() = default;

void ConnectionStateView::refresh()
{
    auto content = ConnectionStateContent::of(session_->phase(), session_->contexts(), session_->currentContextName());
    // Several signals can lead to the same content; equal content leaves the labels and buttons
    // untouched.
    if (content == content_)
        return;
    content_ = std::move(content);
    using Layout = ConnectionStateContent::Layout;
    using Action = ConnectionStateContent::Action;
    if (content_.layout == Layout::progress) {
        progressTitle_->setText(qs(content_.title));
        progressTitle_->setAccessibleName(progressTitle_->text());
        progressSubtitle_->setText(content_.subtitle ? qs(*content_.subtitle) : QString());
        progressSubtitle_->setAccessibleName(progressSubtitle_->text());
        // Hiding the label, instead of leaving it empty, also removes its row and the 8 pixel
        // spacing from the layout.
        progressSubtitle_->setVisible(content_.subtitle.has_value());
        pages_->setCurrentWidget(progressPage_);
        return;
    }
    // content_ is already stored here, so a later drop out of the connected state compares as
    // different and is drawn.
    if (content_.layout == Layout::none)
        return; // connected: the window shows its centre instead
    components::ui::EmptyState::Content shown;
    shown.title = qs(content_.title);
    shown.systemImage = qs(content_.symbol);
    shown.description = qs(content_.description);
    shown.detail = qs(content_.detail);
    shown.detailMono = false; // a failure's cause reads as a sentence
    const auto offers = [&](Action action) {
        return std::find(content_.actions.begin(), content_.actions.end(), action) != content_.actions.end();
    };
    std::vector<std::pair<QString, std::function<void()>>> buttons;
    if (offers(Action::retry))
        buttons.emplace_back("Retry", [this] { session_->reload(); });
    // An empty std::function throws when called, so the button needs both the content's offer and
    // a callback.
    if (offers(Action::searchContexts) && searchContexts_)
        buttons.emplace_back("Search Contexts\u2026", searchContexts_);
    // Buttons fill the slots in order: with both on offer Retry is primary and the search
    // secondary, while a search on its own moves up to the primary slot.
    if (!buttons.empty()) {
        shown.actionTitle = buttons[0].first;
        shown.action = buttons[0].second;
    }
    if (buttons.size() > 1) {
        shown.secondaryActionTitle = buttons[1].first;
        shown.secondaryAction = buttons[1].second;
    }
    placeholder_->setContent(std::move(shown));
    pages_->setCurrentWidget(placeholder_);
}

} // namespace dorvane::shell::ui
