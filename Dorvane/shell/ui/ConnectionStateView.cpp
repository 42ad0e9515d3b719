#include "Dorvane/shell/ui/ConnectionStateView.h"

#include "Dorvane/shell/ConnectionStateContent.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* centredLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAccessibleName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QIcon placeholderIcon(const std::string& symbol)
{
    if (symbol == "xmark.circle")
        return QIcon::fromTheme("dialog-error");
    if (symbol == "folder.badge.questionmark")
        return QIcon::fromTheme("folder-important", QIcon::fromTheme("dialog-question"));
    return QIcon::fromTheme("dialog-information");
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
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setAccessibleName("Progress");
    progress->addWidget(bar, 0, Qt::AlignHCenter);
    progressTitle_ = centredLabel(progressPage_, "Connection progress");
    QFont titleFont = progressTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    progressTitle_->setFont(titleFont);
    progressTitle_->setForegroundRole(QPalette::PlaceholderText);
    progress->addWidget(progressTitle_);
    progressSubtitle_ = centredLabel(progressPage_, "Server");
    progressSubtitle_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    progressSubtitle_->setForegroundRole(QPalette::PlaceholderText);
    progress->addWidget(progressSubtitle_);
    progress->addStretch();
    pages_->addWidget(progressPage_);

    placeholderPage_ = new QWidget(this);
    auto* placeholder = new QVBoxLayout(placeholderPage_);
    placeholder->setContentsMargins(32, 32, 32, 32);
    placeholder->setSpacing(10);
    placeholder->addStretch();
    icon_ = new QLabel(placeholderPage_);
    icon_->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(icon_);
    title_ = centredLabel(placeholderPage_, "Connection state title");
    QFont bigTitle = title_->font();
    bigTitle.setPointSizeF(bigTitle.pointSizeF() * 1.4);
    bigTitle.setWeight(QFont::DemiBold);
    title_->setFont(bigTitle);
    placeholder->addWidget(title_);
    description_ = centredLabel(placeholderPage_, "Connection state description");
    description_->setMaximumWidth(460);
    placeholder->addWidget(description_, 0, Qt::AlignHCenter);
    detail_ = centredLabel(placeholderPage_, "Connection state detail");
    detail_->setMaximumWidth(460);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    placeholder->addWidget(detail_, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    retry_ = new QPushButton("Retry", placeholderPage_);
    retry_->setAccessibleName("Retry");
    retry_->setDefault(true);
    buttons->addWidget(retry_);
    search_ = new QPushButton("Search Contexts\u2026", placeholderPage_);
    search_->setAccessibleName("Search Contexts\u2026");
    buttons->addWidget(search_);
    buttons->addStretch();
    placeholder->addSpacing(6);
    placeholder->addLayout(buttons);
    placeholder->addStretch();
    pages_->addWidget(placeholderPage_);

    connect(retry_, &QPushButton::clicked, this, [this] { session_->reload(); });
    connect(search_, &QPushButton::clicked, this, [this] {
        if (searchContexts_)
            searchContexts_();
    });

    connections_.emplace_back(session_->phaseChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_->contextsChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_->currentContextNameChanged.connect([this] { refresh(); }));
    refresh();
}

ConnectionStateView::~ConnectionStateView() = default;

void ConnectionStateView::refresh()
{
    const auto content =
        ConnectionStateContent::of(session_->phase(), session_->contexts(), session_->currentContextName());
    using Layout = ConnectionStateContent::Layout;
    using Action = ConnectionStateContent::Action;
    if (content.layout == Layout::progress) {
        progressTitle_->setText(qs(content.title));
        progressSubtitle_->setText(content.subtitle ? qs(*content.subtitle) : QString());
        progressSubtitle_->setVisible(content.subtitle.has_value());
        pages_->setCurrentWidget(progressPage_);
        return;
    }
    if (content.layout == Layout::none) {
        progressTitle_->clear();
        progressSubtitle_->hide();
        return;
    }
    icon_->setPixmap(placeholderIcon(content.symbol).pixmap(48, 48));
    title_->setText(qs(content.title));
    description_->setText(qs(content.description));
    detail_->setText(qs(content.detail));
    detail_->setVisible(!content.detail.empty());
    auto offers = [&](Action action) {
        return std::find(content.actions.begin(), content.actions.end(), action) != content.actions.end();
    };
    retry_->setVisible(offers(Action::retry));
    search_->setVisible(offers(Action::searchContexts) && searchContexts_ != nullptr);
    pages_->setCurrentWidget(placeholderPage_);
}

} // namespace dorvane::shell::ui
