#include "Dorvane/writes/ui/DrainSheet.h"

#include "Dorvane/components/ui/ContextTag.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/DrainTexts.h"
#include "Dorvane/writes/WriteAction.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/CommandPreview.h"
#include "Dorvane/writes/ui/DrainCountItem.h"
#include "Dorvane/writes/ui/DrainProgressView.h"
#include "Dorvane/writes/ui/FittedScrollArea.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace dorvane::writes::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;
using Phase = DrainRun::Phase;

namespace {

TokenLabel* text(const QString& content, const QFont& font, SystemColor color)
{
    auto* label = new TokenLabel(content, font, color);
    label->setWordWrap(true);
    return label;
}

QString q(const std::string& value) { return QString::fromStdString(value); }

} // namespace

DrainSheet::DrainSheet(std::shared_ptr<ClusterSession> session, std::unique_ptr<DrainRun> run, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), run_(std::move(run)), shownClient_(session_->dynamicClient())
{
    setWindowTitle(QStringLiteral("Drain node"));
    setAccessibleName(QStringLiteral("Drain node"));
    setWindowModality(Qt::WindowModal);
    // The sheet follows its content's height at a fixed width: a fixed-size layout alone would take
    // the width its content asks for, narrower than the sheet's.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QWidget;
    body->setFixedWidth(540);
    frame->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* title = new TokenLabel(QStringLiteral("Drain node"), DesignTokens::headline(), SystemColor::primary);
    header->addWidget(title);
    auto* node = new TokenLabel(q(run_->name()), DesignTokens::title3MonoSemibold(), SystemColor::primary);
    node->setSelectable(true);
    header->addWidget(node);
    if (const auto& context = session_->currentContextName()) {
        header->addSpacing(2);
        auto* tag = new components::ui::ContextTag(q(*context));
        tag->setFont(DesignTokens::calloutMedium());
        header->addWidget(tag);
    }
    column->addLayout(header);
    column->addWidget(new components::ui::Divider);
    phaseLayout_ = new QVBoxLayout;
    column->addLayout(phaseLayout_);
    column->addWidget(new components::ui::Divider);
    command_ = new CommandPreview(QStringLiteral("kubectl command"));
    column->addWidget(command_);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    column->addLayout(buttons_);

    // Many changes come in one burst (a pass of evictions): draw once for them.
    runConnection_ = run_->changed.connect([this] {
        if (refreshQueued_)
            return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued_ = false;
            refresh();
        });
    });
    clientConnection_ = session_->dynamicClientChanged.connect([this] {
        if (!isSameClient(shownClient_, session_->dynamicClient())) {
            shownClient_ = session_->dynamicClient();
            run_->cancel();
        }
    });
    refresh();
    run_->review(*session_);
}

DrainSheet::~DrainSheet() { run_->cancel(); }

void DrainSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        run_->cancel();
}

void DrainSheet::keyPressEvent(QKeyEvent* event)
{
    // Nothing is bound while draining: only Stop, or the sheet going away, ends the run.
    if (run_->phase() == Phase::draining && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget* DrainSheet::buildOptions()
{
    auto* group = new QWidget;
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const NodeDrain::Options options = run_->options();
    auto toggle = [&](const QString& title, bool on, std::function<void(NodeDrain::Options&, bool)> apply) {
        auto* box = new QCheckBox(title);
        box->setFont(DesignTokens::callout());
        box->setAccessibleName(title);
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [this, apply](bool checked) {
            NodeDrain::Options next = run_->options();
            apply(next, checked);
            run_->setOptions(next);
        });
        column->addWidget(box);
    };
    toggle(QStringLiteral("Ignore DaemonSet pods"), options.ignoreDaemonSets,
           [](NodeDrain::Options& o, bool on) { o.ignoreDaemonSets = on; });
    toggle(QStringLiteral("Delete emptyDir data"), options.deleteEmptyDirData,
           [](NodeDrain::Options& o, bool on) { o.deleteEmptyDirData = on; });
    toggle(QStringLiteral("Force (evict unmanaged pods)"), options.force, [](NodeDrain::Options& o, bool on) { o.force = on; });
    toggle(QStringLiteral("Override grace period"), options.gracePeriodSeconds.has_value(),
           [](NodeDrain::Options& o, bool on) { o.gracePeriodSeconds = on ? std::optional<std::int64_t>(0) : std::nullopt; });
    if (options.gracePeriodSeconds) {
        auto* grace = new QSpinBox;
        grace->setRange(0, 3600);
        grace->setSuffix(QStringLiteral(" s grace"));
        grace->setFont(DesignTokens::captionDigits());
        grace->setAccessibleName(QStringLiteral("Grace period"));
        grace->setValue(int(*options.gracePeriodSeconds));
        connect(grace, &QSpinBox::valueChanged, this, [this](int value) {
            NodeDrain::Options next = run_->options();
            next.gracePeriodSeconds = value;
            run_->setOptions(next);
        });
        column->addWidget(grace, 0, Qt::AlignLeft);
    }
    return group;
}

QWidget* DrainSheet::buildPhase()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const Phase phase = run_->phase();
    if (phase == Phase::planning) {
        auto* scanning = new components::ui::SymbolTextLabel;
        scanning->setSymbol("clock", SystemColor::secondary);
        scanning->setText(q(DrainTexts::scanningText(run_->name())));
        scanning->setTextFont(DesignTokens::callout());
        scanning->setTextColor(SystemColor::secondary);
        scanning->setAccessibleName(q(DrainTexts::scanningText(run_->name())));
        column->addWidget(scanning);
        return section;
    }
    if (phase == Phase::planned) {
        if (const auto& error = run_->planError()) {
            auto* label = text(q(*error), DesignTokens::captionMono(), SystemColor::primary);
            column->addWidget(new components::ui::StatusBanner(components::StatusSeverity::error, true, label));
        }
        column->addWidget(buildOptions());
        auto* counts = new QHBoxLayout;
        counts->setSpacing(12);
        counts->addWidget(new DrainCountItem(int(run_->podsToDrain().size()), QStringLiteral("to drain"), SystemColor::blue));
        counts->addWidget(new DrainCountItem(run_->skippedCount(), QStringLiteral("skipped"), SystemColor::gray));
        counts->addWidget(new DrainCountItem(int(run_->blockedPods().size()), QStringLiteral("blocked"), SystemColor::orange));
        counts->addStretch(1);
        column->addLayout(counts);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        for (const auto& row : run_->podDispositions()) {
            auto* line = new QWidget;
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* pod = new TokenLabel(q(row.facts.namespaceName + "/" + row.facts.name), DesignTokens::captionMono(),
                                       SystemColor::primary);
            pod->setToolTip(q("UID: " + row.facts.uid));
            layout->addWidget(pod);
            layout->addStretch(1);
            const QString label = q(DrainTexts::dispositionLabel(row.disposition));
            layout->addWidget(new TokenLabel(label, DesignTokens::caption(), SystemColor::secondary));
            line->setAccessibleName(pod->text() + QLatin1Char(' ') + label);
            rows->addWidget(line);
        }
        column->addWidget(fittedScrollArea(list, 180));
        const auto blocked = run_->blockedPods();
        if (!blocked.empty()) {
            auto* content = new QWidget;
            auto* lines = new QVBoxLayout(content);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(2);
            lines->addWidget(text(q(DrainTexts::blockedLine(blocked.size())), DesignTokens::calloutMedium(), SystemColor::primary));
            lines->addWidget(text(q(DrainTexts::blockedHints(run_->blockedCounts())), DesignTokens::caption(), SystemColor::primary));
            column->addWidget(new components::ui::StatusBanner(components::StatusSeverity::warning, false, content));
        }
        column->addWidget(text(q(DrainTexts::footnote(run_->name())), DesignTokens::caption(), SystemColor::tertiary));
        return section;
    }
    // A started run draws in place.
    progress_ = new DrainProgressView(*run_);
    column->addWidget(progress_);
    return section;
}

void DrainSheet::buildButtons()
{
    while (QLayoutItem* item = buttons_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const Phase phase = run_->phase();
    auto button = [this](const QString& title, std::function<void()> action) {
        auto* push = new QPushButton(title);
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, std::move(action));
        buttons_->addWidget(push);
        return push;
    };
    if (phase == Phase::draining) {
        auto* busy = new BusyIndicator;
        busy->show();
        buttons_->addWidget(busy);
    }
    buttons_->addStretch(1);
    switch (phase) {
    case Phase::planning: button(QStringLiteral("Cancel"), [this] { reject(); }); break;
    case Phase::planned: {
        button(QStringLiteral("Cancel"), [this] { reject(); });
        auto* drain = button(QStringLiteral("Drain"), [this] { run_->start(*session_); });
        drain->setDefault(true);
        drain->setEnabled(!run_->planError() && run_->blockedPods().empty() && !run_->uid().empty());
        drain->setToolTip(q(DrainTexts::drainHelp(*run_)));
        break;
    }
    case Phase::draining: button(QStringLiteral("Stop"), [this] { run_->cancel(); }); break;
    case Phase::complete: button(QStringLiteral("Close"), [this] { accept(); })->setDefault(true); break;
    default:
        button(QStringLiteral("Reload plan"), [this] { run_->review(*session_); });
        button(QStringLiteral("Close"), [this] { accept(); })->setDefault(true);
        break;
    }
}

void DrainSheet::refresh()
{
    const Phase phase = run_->phase();
    const bool started = phase != Phase::planning && phase != Phase::planned;
    if (progress_ && started) {
        progress_->showRun();
    } else {
        rebuildPhase();
    }
    command_->setCommand(q(DrainTexts::exampleCommand(*run_)));
    // The plan's buttons follow its options; the others stay while the phase does, keeping focus.
    if (phase != shownPhase_ || phase == Phase::planned)
        buildButtons();
    shownPhase_ = phase;
}

void DrainSheet::rebuildPhase()
{
    progress_ = nullptr;
    if (phaseSection_) {
        phaseSection_->hide();
        phaseSection_->deleteLater(); // one of its toggles may be what changed the run
    }
    phaseSection_ = buildPhase();
    phaseLayout_->addWidget(phaseSection_);
}

} // namespace dorvane::writes::ui
