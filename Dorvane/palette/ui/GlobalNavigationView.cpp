#include "Dorvane/palette/ui/GlobalNavigationView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/palette/ui/PaletteHintLine.h"
#include "Dorvane/palette/ui/SearchListKeys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::palette::ui {

using components::ui::DesignTokens;
using components::ui::qs;

namespace {

constexpr int idRole = Qt::UserRole + 1;

QListWidgetItem* heading(const QString& title)
{
    auto* item = new QListWidgetItem(title);
    item->setFlags(Qt::NoItemFlags);
    item->setFont(DesignTokens::captionSemibold());
    return item;
}

} // namespace

GlobalNavigationView::GlobalNavigationView(std::unique_ptr<GlobalNavigationModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setMinimumSize(380, 360);
    resize(defaultSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    search_ = new QLineEdit(this);
    search_->setAccessibleName("Search");
    search_->setPlaceholderText(qs(model_->placeholder()));
    search_->installEventFilter(this);
    layout->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setAccessibleName("Results");
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_, 1);
    layout->addWidget(new PaletteHintLine(false, this));
    noMatches_ = new QLabel("No matches. Try another name.", this);
    noMatches_->setFont(DesignTokens::caption());
    noMatches_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(noMatches_);
    auto* problemRow = new QWidget(this);
    auto* problemLayout = new QHBoxLayout(problemRow);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problem_ = new QLabel(problemRow);
    problem_->setFont(DesignTokens::caption());
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemLayout->addWidget(problem_, 1);
    retry_ = new QPushButton("Retry", problemRow);
    connect(retry_, &QPushButton::clicked, this, [this] { model_->loadContexts(); });
    problemLayout->addWidget(retry_);
    layout->addWidget(problemRow);
    auto* close = new QPushButton("Close", this);
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setQuery(text.toStdString()); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { model_->openHighlighted(); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const std::string id = item->data(idRole).toString().toStdString();
        for (const auto& result : model_->results())
            if (result.id() == id) {
                model_->open(result);
                return;
            }
    });
    changed_ = model_->changed.connect([this] { refresh(); });
}

GlobalNavigationView::~GlobalNavigationView()
{
    changed_.disconnect();
}

void GlobalNavigationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->present();
    search_->setFocus(Qt::OtherFocusReason);
}

void GlobalNavigationView::refresh()
{
    const auto results = model_->results();
    const auto highlighted = model_->highlightedID();
    list_->clear();
    auto add = [&](const GlobalNavigationResult& result) {
        auto* item = new QListWidgetItem(qs(result.name));
        item->setData(idRole, qs(result.id()));
        if (result.kind == GlobalNavigationResult::Case::fleet)
            item->setIcon(QIcon(components::ui::SymbolIcons::tintedPixmap(
                "square.grid.2x2", 16, DesignTokens::color(components::SystemColor::primary, palette()),
                devicePixelRatioF())));
        list_->addItem(item);
        if (highlighted && *highlighted == result.id())
            list_->setCurrentItem(item);
    };
    list_->addItem(heading("Contexts"));
    for (const auto& result : results)
        if (result.kind == GlobalNavigationResult::Case::context)
            add(result);
    if (!model_->contextsOnly()) {
        list_->addItem(heading("Workspaces"));
        for (const auto& result : results)
            if (result.kind != GlobalNavigationResult::Case::context)
                add(result);
    }
    if (highlighted && highlighted != shownHighlight_ && list_->currentItem())
        list_->scrollToItem(list_->currentItem(), QAbstractItemView::PositionAtCenter);
    shownHighlight_ = highlighted;
    noMatches_->setVisible(model_->noMatchesText().has_value());
    const auto message = model_->kubeconfigMessage();
    problem_->parentWidget()->setVisible(message.has_value());
    problem_->setText(message ? qs(*message) : QString());
}

void GlobalNavigationView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh(); // the fleet row's symbol follows light and dark
}

void GlobalNavigationView::keyPressEvent(QKeyEvent* event)
{
    if (!handleSearchListKey(*event, [this](int offset) { model_->moveSelection(offset); }, [this] { window()->close(); }))
        QWidget::keyPressEvent(event);
}

bool GlobalNavigationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        handleSearchListKey(*static_cast<QKeyEvent*>(event), [this](int offset) { model_->moveSelection(offset); },
                            [this] { window()->close(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace dorvane::palette::ui
