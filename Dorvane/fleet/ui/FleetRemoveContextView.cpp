#include "Dorvane/fleet/ui/FleetRemoveContextView.h"

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/ContextTag.h"
#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Platform/ui/FileManagerReveal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::fleet::ui {
namespace {

using components::ui::qs;

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;
using Phase = FleetContextRemoval::Phase;

// The plan card's and the backup card's background: the quaternary colour at half opacity.
class PlanCard : public QWidget {
public:
    PlanCard() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), DesignTokens::cardCornerRadius, DesignTokens::cardCornerRadius);
        QColor fill = DesignTokens::color(SystemColor::quaternary, palette());
        fill.setAlphaF(fill.alphaF() * 0.5);
        painter.fillPath(shape, fill);
    }
};

components::ui::SymbolTextLabel* symbolText(std::string_view symbol, const QString& text, const QFont& font)
{
    auto* label = new components::ui::SymbolTextLabel;
    label->setSymbol(symbol, SystemColor::secondary);
    label->setText(text);
    label->setTextFont(font);
    label->setTextColor(SystemColor::secondary);
    return label;
}

components::ui::StatusBanner* banner(const QString& text, const QFont& font)
{
    auto* label = new TokenLabel(text, font, SystemColor::primary);
    label->setWordWrap(true);
    return new components::ui::StatusBanner(StatusSeverity::warning, true, label);
}

} // namespace

FleetRemoveContextView::FleetRemoveContextView(std::unique_ptr<FleetContextRemoval> removal, QWidget* parent)
    : QDialog(parent), removal_(std::move(removal))
{
    setWindowTitle("Remove context?");
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setSpacing(12);
    auto* header = new QWidget;
    auto* headerBox = new QVBoxLayout(header);
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->setSpacing(4);
    auto* title = new TokenLabel("Remove context?", DesignTokens::headline(), SystemColor::primary);
    title->setAccessibleName("Remove context?");
    headerBox->addWidget(title);
    auto* tag = new components::ui::ContextTag(qs(removal_->entry().name));
    tag->setFont(DesignTokens::calloutMedium());
    headerBox->addWidget(tag);
    layout_->addWidget(header);
    changed_ = removal_->changed.connect([this] { rebuild(); });
    rebuild();
    removal_->start();
}

FleetRemoveContextView::~FleetRemoveContextView() = default;

QWidget* FleetRemoveContextView::planCard()
{
    auto* card = new PlanCard;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(4);
    for (const auto& planRow : removal_->planRows()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* symbol = new components::ui::SymbolView(planRow.symbol, planRow.color, 13);
        symbol->setFixedWidth(16);
        line->addWidget(symbol);
        line->addWidget(new TokenLabel(qs(planRow.label), DesignTokens::caption(), SystemColor::secondary));
        line->addWidget(new components::ui::ElidedTextLabel(qs(planRow.name), DesignTokens::captionMono(), SystemColor::primary), 1);
        line->addSpacing(4);
        line->addWidget(new TokenLabel(qs(planRow.verdict), DesignTokens::caption2(), SystemColor::tertiary));
        row->setAccessibleName(qs(planRow.label + " " + planRow.name + ", " + planRow.verdict));
        rows->addWidget(row);
    }
    if (removal_->clearsCurrentContext())
        rows->addWidget(symbolText("flag.slash", "Clears current-context (it named this context)", DesignTokens::caption()));
    return card;
}

QWidget* FleetRemoveContextView::doneSection()
{
    auto* done = new QWidget;
    auto* box = new QVBoxLayout(done);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(symbolText("checkmark.circle", "Context removed.", DesignTokens::calloutMedium()));
    auto* card = new PlanCard;
    auto* cardBox = new QVBoxLayout(card);
    cardBox->setContentsMargins(12, 12, 12, 12);
    cardBox->setSpacing(2);
    cardBox->addWidget(new TokenLabel("Backup written", DesignTokens::caption(), SystemColor::secondary));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* name = new components::ui::ElidedTextLabel(qs(removal_->backupName()), DesignTokens::captionMono(), SystemColor::primary);
    name->setAccessibleName("Backup file");
    line->addWidget(name, 1);
    const QString path = qs(removal_->backup()->string());
    auto* reveal = new QPushButton("Reveal");
    reveal->setAccessibleName("Reveal");
    connect(reveal, &QPushButton::clicked, this, [backup = *removal_->backup()] { dorvane::ui::revealInFileManager(backup); });
    line->addWidget(reveal);
    auto* copy = new components::ui::CopyButton("Copy backup path", false);
    copy->setCopiedText(path);
    line->addWidget(copy);
    cardBox->addWidget(row);
    box->addWidget(card);
    return done;
}

void FleetRemoveContextView::rebuild()
{
    if (body_) {
        layout_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    remove_ = close_ = nullptr;
    body_ = new QWidget;
    auto* box = new QVBoxLayout(body_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    const auto phase = removal_->phase();
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    if (phase == Phase::blocked || phase == Phase::done) {
        if (phase == Phase::blocked)
            box->addWidget(banner(qs(removal_->message()), DesignTokens::callout()));
        else
            box->addWidget(doneSection());
        buttonRow->addStretch(1);
        close_ = new QPushButton("Close");
        close_->setDefault(true);
        connect(close_, &QPushButton::clicked, this, &QDialog::accept);
        buttonRow->addWidget(close_);
    } else {
        const auto reachability = removal_->reachability();
        if (reachability.banner)
            box->addWidget(banner(qs(reachability.text), DesignTokens::callout()));
        else
            box->addWidget(new TokenLabel(qs(reachability.text), DesignTokens::caption(), SystemColor::secondary));
        if (removal_->notice())
            box->addWidget(banner(qs(*removal_->notice()), DesignTokens::caption()));
        if (removal_->plan()) {
            box->addWidget(planCard());
            auto* commands = new QWidget;
            auto* commandRow = new QHBoxLayout(commands);
            commandRow->setContentsMargins(0, 0, 0, 0);
            commandRow->setSpacing(4);
            auto* text = new TokenLabel(qs(removal_->kubectlCommands()), DesignTokens::captionMono(), SystemColor::secondary);
            text->setSelectable(true);
            text->setAccessibleName("kubectl commands");
            commandRow->addWidget(text, 1, Qt::AlignTop);
            auto* copy = new components::ui::CopyButton("Copy kubectl commands", false);
            copy->setCopiedText(qs(removal_->kubectlCommands()));
            commandRow->addWidget(copy, 0, Qt::AlignTop);
            box->addWidget(commands);
        }
        if (phase == Phase::failed)
            box->addWidget(banner(qs(removal_->failureText()), DesignTokens::captionMono()));
        if (phase == Phase::working) {
            auto* progress = new QProgressBar;
            progress->setRange(0, 0);
            progress->setMaximumWidth(60);
            buttonRow->addWidget(progress);
        }
        buttonRow->addStretch(1);
        auto* cancel = new QPushButton("Cancel");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttonRow->addWidget(cancel);
        remove_ = new QPushButton("Remove context");
        remove_->setAccessibleName("Remove context");
        remove_->setEnabled(removal_->canRemove());
        remove_->setDefault(removal_->canRemove());
        remove_->setAutoDefault(removal_->canRemove());
        connect(remove_, &QPushButton::clicked, this, [this] { removal_->remove(); });
        buttonRow->addWidget(remove_);
    }
    box->addWidget(buttons);
    layout_->addWidget(body_);
    adjustSize();
}

} // namespace dorvane::fleet::ui
