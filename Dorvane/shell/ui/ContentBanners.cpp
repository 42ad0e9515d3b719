/*
 * Stacks two strips, one about the selected pod and one about a namespace discovery error, and
 * hides itself when neither applies. The selection's and the session's signals both lead to
 * refresh(), which recomputes the two strips from current state instead of tracking what changed.
 * The pod strip's contents are kept in shown_, and a click on its action button is resolved
 * against that stored value in runAction(). The actions change only the selection, the session or
 * the caller's filter, never the strips directly.
 */
#include "Dorvane/shell/ui/ContentBanners.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;


// A full-width strip on the quiet fill, read from the palette at paint time so that it follows
// light and dark.
class BannerStrip : public QWidget {
public:
    // A vertical Maximum policy makes the size hint the upper limit, so a strip takes the height
    // of its text and buttons and leaves spare height to its neighbours.
    explicit BannerStrip(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DesignTokens::subtleFill(palette()));
    }
};

// Plain text is forced because QLabel's default guesses the format and would render text that
// looks like markup as rich text.
components::ui::TokenLabel* captionText(QWidget* parent)
{
    auto* label = new components::ui::TokenLabel(QString(), DesignTokens::caption(), SystemColor::primary, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* bannerButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAccessibleName(title);
    button->setFont(DesignTokens::caption());
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

ContentBanners::ContentBanners(WindowSelection& selection, std::function<void()> clearFilter, QWidget* parent)
    : QWidget(parent), selection_(selection), clearFilter_(std::move(clearFilter))
{
    setAccessibleName("Content banners");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    selectionBanner_ = new BannerStrip(this);
    selectionBanner_->setAccessibleName("Selected pod");
    auto* stack = new QVBoxLayout(selectionBanner_);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(4);
    selectionText_ = captionText(selectionBanner_);
    stack->addWidget(selectionText_);
    actionButton_ = bannerButton(QString(), selectionBanner_);
    // One button serves every action: the handler looks up the current one at click time, so
    // refresh() changes only the title and never reconnects.
    connect(actionButton_, &QPushButton::clicked, this, [this] { runAction(); });
    stack->addWidget(actionButton_, 0, Qt::AlignLeft);
    auto* clear = bannerButton(clearSelectionTitle, selectionBanner_);
    connect(clear, &QPushButton::clicked, this, [this] { selection_.clearSelection(); });
    stack->addWidget(clear, 0, Qt::AlignLeft);
    layout->addWidget(selectionBanner_);

    namespaceBanner_ = new BannerStrip(this);
    namespaceBanner_->setAccessibleName(namespaceDiscoveryBannerText);
    auto* row = new QHBoxLayout(namespaceBanner_);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    row->addWidget(new components::ui::SymbolView("exclamationmark.triangle.fill", SystemColor::orange, 14,
                                                  namespaceBanner_),
                   0, Qt::AlignTop);
    namespaceText_ = captionText(namespaceBanner_);
    namespaceText_->setText(namespaceDiscoveryBannerText);
    row->addWidget(namespaceText_, 1);
    layout->addWidget(namespaceBanner_);

    auto& session = selection_.session();
    // Both sources run the full refresh(), since the visibility of the whole widget depends on the
    // two strips together.
    connections_.emplace_back(selection_.changed.connect([this] { refresh(); }));
    connections_.emplace_back(session.namespaceDiscoveryErrorChanged.connect([this] { refresh(); }));
    refresh();
}

ContentBanners::~ContentBanners() = default;

// isHidden() reflects the explicit setVisible() call in refresh(). isVisible() would also be false
// while a parent is not on screen, and a strip that applies would then be reported as none.
QWidget* ContentBanners::selectionBanner() const { return selectionBanner_->isHidden() ? nullptr : selectionBanner_; }

QWidget* ContentBanners::namespaceBanner() const { return namespaceBanner_->isHidden() ? nullptr : namespaceBanner_; }

void ContentBanners::refresh()
{
    // A mode pane has its own selection: the pod banner speaks only of the table's.
    const auto banner = selection_.activeMode() ? std::nullopt : podSelectionBanner(selection_.podSelectionStatus());
    // Labels are rewritten only when the banner differs. When it goes away shown_ becomes empty
    // and the old texts stay in the hidden strip, to be overwritten before another banner appears.
    if (banner != shown_) {
        shown_ = banner;
        if (banner) {
            selectionText_->setText(qs(banner->text));
            // A banner may come without an action; its button is then hidden while the one that
            // clears the selection stays.
            actionButton_->setVisible(banner->action.has_value());
            actionButton_->setText(qs(banner->actionTitle));
            actionButton_->setAccessibleName(qs(banner->actionTitle));
            const auto& pod = selection_.selectedPod();
            bannerNamespace_ = pod ? pod->namespaceName : std::nullopt;
        }
    }
    selectionBanner_->setVisible(banner.has_value());

    const auto& error = selection_.session().namespaceDiscoveryError();
    namespaceBanner_->setVisible(error.has_value());
    namespaceBanner_->setToolTip(error ? qs(*error) : QString());
    namespaceBanner_->setAccessibleDescription(error ? qs(*error) : QString());
    // With neither strip wanted the whole widget is hidden, so a parent layout gives it no room.
    // With only a discovery error, for example, the widget shows and the pod strip inside it stays
    // hidden.
    setVisible(banner.has_value() || error.has_value());
}

void ContentBanners::runAction()
{
    // Both levels are optional: no banner at all, or a banner that carries no action. Either way
    // there is nothing to run, and the switch below may dereference safely.
    if (!shown_ || !shown_->action)
        return;
    switch (*shown_->action) {
    case PodSelectionBanner::Action::showSelectedNamespace:
        // For a banner built for a pod in namespace "web", this narrows or moves the session's
        // scope to "web". A pod without a namespace leaves the scope as it is.
        if (bannerNamespace_)
            selection_.session().selectNamespace(ClusterSession::NamespaceScope::named(*bannerNamespace_));
        return;
    case PodSelectionBanner::Action::clearFilter:
        if (clearFilter_)
            clearFilter_();
        return;
    }
}

} // namespace dorvane::shell::ui
