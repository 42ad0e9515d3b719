#include "Dorvane/certificates/ui/CertificateDetailView.h"

#include "Dorvane/certificates/CertificateDetailContent.h"
#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/certificates/ui/CertificateWidgets.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/stores/PortForwardStartModel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::certificates::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;
using components::ui::TokenLabel;

namespace {

TokenLabel* note(const std::string& text, QWidget* parent, SystemColor color = SystemColor::tertiary,
                 const QFont& font = DesignTokens::caption2())
{
    auto* label = new TokenLabel(qs(text), font, color, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* symbolLine(const std::string& symbol, SystemColor symbolColor, const std::string& text, SystemColor textColor,
                    QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new components::ui::SymbolView(symbol, symbolColor, 14, row), 0, Qt::AlignTop);
    layout->addWidget(note(text, row, textColor, DesignTokens::caption()), 1);
    return row;
}

void addRows(const std::vector<CertificateDetailContent::Row>& rows, QWidget* card, QVBoxLayout* into)
{
    for (const auto& row : rows) {
        auto* shown = new components::ui::KeyValueRow(qs(row.key), qs(row.value), true, card);
        if (row.help)
            shown->setToolTip(qs(*row.help));
        into->addWidget(shown);
    }
}

components::ui::ContentCard* card(const QString& title, QWidget* parent, int spacing)
{
    auto* shown = new components::ui::ContentCard(title, parent);
    shown->setObjectName(title);
    shown->contentLayout()->setSpacing(spacing);
    return shown;
}

class RecordDetail : public QWidget {
public:
    RecordDetail(const CertificateDetailContent& content, const std::shared_ptr<CertificatesModel>& model,
                 const std::string& recordID, QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(12);
        layout->addWidget(header(content));

        auto* identity = card("Identity", this, 4);
        addRows(content.identity, identity, identity->contentLayout());
        if (content.bundle) {
            auto* block = new QWidget(identity);
            auto* blockLayout = new QVBoxLayout(block);
            blockLayout->setContentsMargins(0, 4, 0, 0);
            blockLayout->setSpacing(4);
            blockLayout->addWidget(new TokenLabel("Bundle CAs", DesignTokens::captionSemibold(), SystemColor::tertiary, block));
            for (const auto& ca : content.authorities) {
                auto* row = new QWidget(block);
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(4);
                rowLayout->addWidget(new components::ui::SymbolView(ca.symbol, ca.color, 13, row));
                rowLayout->addWidget(new components::ui::ElidedTextLabel(qs(ca.subject), DesignTokens::caption(),
                                                                         SystemColor::primary, Qt::ElideMiddle, row),
                                     1);
                auto* expires = new TokenLabel(qs(ca.expires), DesignTokens::captionMono(), SystemColor::secondary, row);
                if (ca.help)
                    expires->setToolTip(qs(*ca.help));
                rowLayout->addWidget(expires);
                blockLayout->addWidget(row);
            }
            if (content.webhooksLine)
                blockLayout->addWidget(note(*content.webhooksLine, block));
            identity->addContent(block);
        }
        if (content.unreadableNote)
            identity->addContent(note(*content.unreadableNote, identity));
        layout->addWidget(identity);

        auto* validity = card("Validity", this, 4);
        addRows(content.validity, validity, validity->contentLayout());
        if (content.certManager) {
            const auto& cm = *content.certManager;
            validity->addContent(new components::ui::Divider(validity));
            auto* title = new QWidget(validity);
            auto* titleLayout = new QHBoxLayout(title);
            titleLayout->setContentsMargins(0, 0, 0, 0);
            titleLayout->setSpacing(4);
            titleLayout->addWidget(new TokenLabel("cert-manager", DesignTokens::captionSemibold(), SystemColor::tertiary, title));
            if (cm.ready)
                titleLayout->addWidget(new components::ui::StatusChip(qs(cm.ready->text), cm.ready->severity, title));
            titleLayout->addStretch();
            validity->addContent(title);
            if (cm.message)
                validity->addContent(note(*cm.message, validity, SystemColor::secondary, DesignTokens::caption()));
            addRows(cm.rows, validity, validity->contentLayout());
            if (cm.mismatchNote)
                validity->addContent(symbolLine("exclamationmark.triangle.fill", SystemColor::orange, *cm.mismatchNote,
                                                SystemColor::primary, validity));
        }
        layout->addWidget(validity);

        if (!content.consumers.empty()) {
            auto* consumers = card("Consumers \u00b7 " + QString::number(content.consumers.size()), this, 4);
            for (const auto& consumer : content.consumers) {
                auto* row = new QWidget(consumers);
                row->setAccessibleName(qs(consumer.accessibilityText));
                // The chips follow the pod's name and wrap under it when the inspector is narrow,
                // whole rather than cut short.
                auto* rowLayout = new components::ui::FlowLayout(4, row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                std::weak_ptr<CertificatesModel> weak = model;
                const std::string ns = consumer.namespaceName, pod = consumer.pod;
                rowLayout->addWidget(new components::ui::ObjectLink(qs(consumer.title), [weak, ns, pod] {
                    if (auto alive = weak.lock(); alive && alive->session())
                        alive->session()->openObject("pods", ns, std::nullopt, pod);
                }, row));
                if (consumer.staleChip)
                    rowLayout->addWidget(new components::ui::StatusChip(qs(consumer.staleChip->text), consumer.staleChip->severity, row));
                if (consumer.reloader)
                    rowLayout->addWidget(new components::ui::StatusChip("Reloader", components::StatusSeverity::ok, row));
                consumers->addContent(row);
            }
            if (content.predatesNote)
                consumers->addContent(note(*content.predatesNote, consumers));
            if (content.reloaderNote)
                consumers->addContent(note(*content.reloaderNote, consumers));
            layout->addWidget(consumers);
        }

        auto* verification = card("Verification", this, 8);
        if (content.drift)
            verification->addContent(symbolLine(content.drift->symbol, content.drift->color, content.drift->text,
                                                content.drift->secondaryText ? SystemColor::secondary : SystemColor::primary,
                                                verification));
        if (content.probe) {
            const auto& probe = *content.probe;
            verification->addContent(new components::ui::Divider(verification));
            auto* row = new QWidget(verification);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(8);
            auto* texts = new QWidget(row);
            auto* textsLayout = new QVBoxLayout(texts);
            textsLayout->setContentsMargins(0, 0, 0, 0);
            textsLayout->setSpacing(1);
            textsLayout->addWidget(new TokenLabel("Wire probe", DesignTokens::captionSemibold(), SystemColor::tertiary, texts));
            auto* target = new TokenLabel(qs(probe.targetLine), DesignTokens::captionMono(), SystemColor::secondary, texts);
            target->setObjectName("probeTarget");
            target->setWordWrap(true);
            textsLayout->addWidget(target);
            rowLayout->addWidget(texts, 1);
            if (probe.probing) {
                auto* spinner = new QProgressBar(row);
                spinner->setRange(0, 0);
                spinner->setTextVisible(false);
                spinner->setFixedSize(32, 8);
                spinner->setAccessibleName("Probing");
                rowLayout->addWidget(spinner);
            }
            probe_ = new QPushButton("Probe", row);
            components::ui::setButtonSymbol(probe_, "dot.radiowaves.left.and.right");
            probe_->setAccessibleName("Probe");
            probe_->setEnabled(probe.enabled);
            probe_->setToolTip(qs(probe.help));
            std::weak_ptr<CertificatesModel> weak = model;
            QObject::connect(probe_, &QPushButton::clicked, probe_, [weak, recordID] {
                if (auto alive = weak.lock())
                    alive->startProbe(recordID);
            });
            rowLayout->addWidget(probe_);
            verification->addContent(row);
            if (probe.attempt)
                verification->addContent(probeResultView(*probe.attempt, verification));
        }
        if (content.noTargetNote)
            verification->addContent(note(*content.noTargetNote, verification));
        layout->addWidget(verification);

        auto* commands = card("kubectl equivalent", this, 4);
        for (const auto& line : content.kubectl) {
            auto* text = new components::ui::MonoText(qs(line), commands);
            text->setWordWrap(true);
            text->setObjectName("kubectlLine");
            commands->addContent(text);
            lines_ << qs(line);
        }
        layout->addWidget(commands);
        layout->addStretch();
    }

    QPushButton* probeButton() const { return probe_; }
    const QStringList& lines() const { return lines_; }

private:
    QWidget* header(const CertificateDetailContent& content)
    {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new components::ui::SymbolView(content.symbol, SystemColor::secondary, 22, row));
        auto* texts = new QWidget(row);
        auto* textsLayout = new QVBoxLayout(texts);
        textsLayout->setContentsMargins(0, 0, 0, 0);
        textsLayout->setSpacing(1);
        auto* name = new components::ui::ElidedTextLabel(qs(content.name), DesignTokens::headline(), SystemColor::primary,
                                                         Qt::ElideMiddle, texts);
        name->setObjectName("recordName");
        textsLayout->addWidget(name);
        QString subtitle = qs(content.sourceLabel);
        if (content.namespaceName)
            subtitle += QStringLiteral(" \u00b7 ") + qs(*content.namespaceName);
        textsLayout->addWidget(new TokenLabel(subtitle, DesignTokens::caption(), SystemColor::secondary, texts));
        layout->addWidget(texts, 1);
        auto* chip = new components::ui::StatusChip(qs(content.chip.text), content.chip.severity, row);
        chip->setObjectName("bandChip");
        layout->addWidget(chip);
        return row;
    }

    QPushButton* probe_ = nullptr;
    QStringList lines_;
};

} // namespace

CertificateDetailView::CertificateDetailView(std::shared_ptr<CertificatesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Certificate detail");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    components::ui::EmptyState::Content nothing;
    nothing.title = CertificateDetailContent::nothingSelectedTitle;
    nothing.systemImage = CertificateDetailContent::nothingSelectedSymbol;
    nothing.description = QString::fromUtf8(CertificateDetailContent::nothingSelectedText);
    nothing_ = new components::ui::EmptyState(nothing, pages_);
    pages_->addWidget(nothing_);
    scroll_ = new QScrollArea(pages_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->addWidget(scroll_);
    layout->addWidget(pages_);

    for (auto* signal : {&model_->selectionChanged, &model_->recordsChanged, &model_->probesChanged})
        connections_.emplace_back(signal->connect([this] { refresh(); }));
    if (const auto& session = model_->session()) {
        connections_.emplace_back(session->access().changed.connect([this] { refresh(); }));
        for (const char* key : {CertThresholds::criticalKey, CertThresholds::warningKey})
            connections_.emplace_back(session->defaults().observe(key, [this] { refresh(); }));
    }
    refresh();
}

CertificateDetailView::~CertificateDetailView() = default;

QPushButton* CertificateDetailView::probeButton() const
{
    auto* detail = dynamic_cast<RecordDetail*>(scroll_->widget());
    return shownID_ && detail ? detail->probeButton() : nullptr;
}

QStringList CertificateDetailView::kubectlLines() const
{
    auto* detail = dynamic_cast<RecordDetail*>(scroll_->widget());
    return shownID_ && detail ? detail->lines() : QStringList();
}

void CertificateDetailView::refresh()
{
    const auto& id = model_->selectedID();
    const auto* record = id ? model_->record(*id) : nullptr;
    if (!record) {
        shownID_.reset();
        pages_->setCurrentWidget(nothing_);
        return;
    }
    const auto& session = model_->session();
    CertificateDetailContent::Inputs inputs;
    inputs.now = model_->lastScan().value_or(timeNow());
    inputs.storedThresholds = CertThresholds::stored(session ? &session->defaults() : nullptr);
    if (session && record->probeTarget)
        inputs.portForwardAllowed =
            PortForwardStartModel::permission(session->access(), record->probeTarget->namespaceName);
    inputs.probing = model_->probing().contains(record->id);
    if (const auto* attempt = model_->probeAttempt(record->id))
        inputs.attempt = *attempt;
    if (session)
        inputs.context = session->currentContextName();
    inputs.dateText = [](kube::Timestamp time) { return certificateDateText(time).toStdString(); };
    const auto content = CertificateDetailContent::of(*record, inputs);

    // The same record keeps its scroll position; another one starts at the top.
    const bool same = shownID_ == record->id;
    const int scrolled = same ? scroll_->verticalScrollBar()->value() : 0;
    delete scroll_->takeWidget();
    auto* detail = new RecordDetail(content, model_, record->id, scroll_);
    // As wide as the inspector and no wider: long lines wrap instead of running off the edge.
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail->setMinimumWidth(0);
    scroll_->setWidget(detail);
    shownID_ = record->id;
    pages_->setCurrentWidget(scroll_);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

} // namespace dorvane::certificates::ui
