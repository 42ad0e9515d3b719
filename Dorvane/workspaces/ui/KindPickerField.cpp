#include "Dorvane/workspaces/ui/KindPickerField.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/workspaces/KindPickerRanking.h"
#include "Dorvane/workspaces/PaneEditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::workspaces::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

QIcon kindIcon(const client::ResourceKind* kind, const QPalette& palette, qreal ratio)
{
    if (!kind)
        return QIcon(components::ui::SymbolIcons::tintedPixmap(
            "questionmark.square.dashed", 16, DesignTokens::color(SystemColor::secondary, palette), ratio));
    const auto appearance = components::kindAppearance(*kind);
    return QIcon(components::ui::SymbolIcons::tintedPixmap(appearance.symbolName, 16,
                                                           DesignTokens::color(appearance.tint, palette), ratio));
}

} // namespace

KindPickerField::KindPickerField(std::shared_ptr<ClusterSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setAccessibleName("Kind");
    button_->setFlat(true);
    layout->addWidget(button_);
    layout->addStretch();
    connect(button_, &QPushButton::clicked, this, &KindPickerField::openPicker);
    catalogConnection_ = session_->catalogChanged.connect([this] {
        refreshButton();
        refreshList();
    });
    refreshButton();
}

KindPickerField::~KindPickerField() { catalogConnection_.disconnect(); }

void KindPickerField::setKindID(std::string kindID)
{
    kindID_ = std::move(kindID);
    refreshButton();
}

void KindPickerField::refreshButton()
{
    const auto* kind = catalogKind(session_->catalog(), kindID_);
    button_->setIcon(kindIcon(kind, palette(), devicePixelRatioF()));
    button_->setText(kind ? qs(kind->kind) : qs(kindID_));
    button_->setFont(kind ? DesignTokens::font(components::ui::TextStyle::body) : DesignTokens::captionMono());
}

void KindPickerField::openPicker()
{
    popover_ = new components::ui::Popover(button_);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    content->setFixedWidth(340);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->setSpacing(8);
    auto* glass = new QLabel(content);
    glass->setPixmap(components::ui::SymbolIcons::tintedPixmap(
        "magnifyingglass", 14, DesignTokens::color(SystemColor::secondary, palette()), devicePixelRatioF()));
    searchRow->addWidget(glass);
    search_ = new QLineEdit(searchText_, content);
    search_->setPlaceholderText("Filter kinds\u2026");
    search_->setAccessibleName("Filter kinds");
    search_->setFrame(false);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    waiting_ = new QLabel("Waiting for discovery\u2026", content);
    waiting_->setAlignment(Qt::AlignCenter);
    waiting_->setFont(DesignTokens::caption());
    waiting_->setContentsMargins(0, 24, 0, 24);
    column->addWidget(waiting_);
    list_ = new QListWidget(content);
    list_->setAccessibleName("Kinds");
    list_->setMaximumHeight(320);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(16, 16));
    column->addWidget(list_);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text;
        refreshList();
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        setKindID(id.toStdString());
        Q_EMIT kindChosen(id);
        if (popover_)
            popover_->close();
    });
    popover_->setContent(content);
    refreshList();
    popover_->open();
}

void KindPickerField::refreshList()
{
    if (!list_)
        return;
    const auto& catalog = session_->catalog();
    waiting_->setVisible(catalog.empty());
    list_->setVisible(!catalog.empty());
    list_->clear();
    const QByteArray query = searchText_.toUtf8();
    for (const auto& kind : KindPickerRanking::candidates(catalog, std::string_view(query.constData(), query.size()))) {
        const QString id = qs(kind.id());
        auto* item = new QListWidgetItem(kindIcon(&kind, palette(), devicePixelRatioF()),
                                         qs(kind.kind) + QStringLiteral("\n") + id, list_);
        item->setData(Qt::UserRole, id);
        item->setData(Qt::AccessibleTextRole, qs(kind.kind));
        if (kind.id() == kindID_)
            item->setCheckState(Qt::Checked);
    }
}

} // namespace dorvane::workspaces::ui
