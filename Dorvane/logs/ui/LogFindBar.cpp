#include "Dorvane/logs/ui/LogFindBar.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/logs/LogSurfaceModel.h"

#include <QLabel>
#include <QLineEdit>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;
using components::ui::SymbolButton;

namespace {

SymbolButton* barButton(const char* symbol, const QString& title, QWidget* parent)
{
    auto* button = new SymbolButton(symbol, components::SystemColor::primary, 14, parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

LogFindBar::LogFindBar(std::shared_ptr<LogSurfaceModel> surface, QWidget* parent)
    : QWidget(parent), surface_(std::move(surface))
{
    setAccessibleName(QStringLiteral("Find bar"));
    auto* flow = new components::ui::FlowLayout(8, this);
    flow->setContentsMargins(8, 8, 8, 8);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find in retained logs"));
    field_->setAccessibleName(QStringLiteral("Find in retained logs"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(120);
    field_->setMaximumWidth(280);
    field_->setFixedWidth(240);
    previous_ = barButton("chevron.up", QStringLiteral("Previous match"), this);
    next_ = barButton("chevron.down", QStringLiteral("Next match"), this);
    count_ = new QLabel(this);
    count_->setFont(DesignTokens::caption());
    count_->setAccessibleName(QStringLiteral("Matching lines"));
    evicted_ = new QLabel(
        QStringLiteral("The selected match left retained history. Next match continues from that position."), this);
    evicted_->setFont(DesignTokens::caption());
    auto* close = barButton("xmark", QStringLiteral("Close Find"), this);
    for (QWidget* widget : {static_cast<QWidget*>(field_), static_cast<QWidget*>(previous_),
                            static_cast<QWidget*>(next_), static_cast<QWidget*>(count_),
                            static_cast<QWidget*>(evicted_), static_cast<QWidget*>(close)})
        flow->addWidget(widget);

    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { surface_->editFindQuery(text.toStdString()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { surface_->stepMatch(false); });
    connect(previous_, &QToolButton::clicked, this, [this] { surface_->stepMatch(true); });
    connect(next_, &QToolButton::clicked, this, [this] { surface_->stepMatch(false); });
    connect(close, &QToolButton::clicked, this, [this] { surface_->closeFind(); });
    connections_.emplace_back(surface_->buffer()->changed.connect([this] { refresh(); }));
    refresh();
}

void LogFindBar::refresh()
{
    const auto& buffer = *surface_->buffer();
    const QString query = QString::fromStdString(buffer.query());
    if (field_->text() != query)
        field_->setText(query);
    const bool any = !buffer.matches().empty();
    previous_->setEnabled(any);
    next_->setEnabled(any);
    count_->setText(QStringLiteral("%1 matching lines").arg(static_cast<qlonglong>(buffer.matches().size())));
    evicted_->setVisible(buffer.selectedMatchEvicted());
}

} // namespace dorvane::logs::ui
