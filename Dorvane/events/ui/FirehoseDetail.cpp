#include "Dorvane/events/ui/FirehoseDetail.h"

#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/LocaleDateText.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/events/FirehoseDetailContent.h"
#include "Dorvane/events/FirehoseModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dorvane::events::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;
using components::ui::qs;

namespace {

// A label 90 wide at its trailing edge, the value, then room.
QWidget* labelledRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* key = new TokenLabel(label, DesignTokens::caption(), SystemColor::secondary, row);
    key->setFixedWidth(90);
    key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(key);
    value->setParent(row);
    // A long value (an event's name) is cut at the column's edge rather than widening the inspector.
    if (auto* text = qobject_cast<QLabel*>(value)) {
        text->setWordWrap(true);
        text->setMinimumWidth(1);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    layout->addWidget(value, 1);
    layout->addStretch();
    row->setAccessibleName(label);
    return row;
}

QWidget* timeValue(kube::Timestamp time)
{
    auto* value = new QWidget;
    auto* layout = new QHBoxLayout(value);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new TokenLabel(components::ui::localeDateText(time), DesignTokens::calloutMono(),
                                     SystemColor::primary, value));
    auto* age = new components::ui::AgeText(time, std::nullopt, {}, value);
    age->setFont(DesignTokens::caption());
    age->setColor(SystemColor::tertiary);
    layout->addWidget(age);
    layout->addWidget(new TokenLabel("ago", DesignTokens::caption(), SystemColor::tertiary, value));
    layout->addStretch(1); // the spare width goes after the words, not between them
    return value;
}

QWidget* card(const QString& title, const std::vector<QWidget*>& rows, QWidget* parent)
{
    auto* shown = new components::ui::ContentCard(title, parent);
    auto* column = new QWidget(shown);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (auto* row : rows) {
        row->setParent(column);
        layout->addWidget(row);
    }
    shown->addContent(column);
    return shown;
}

} // namespace

FirehoseDetail::FirehoseDetail(std::shared_ptr<FirehoseModel> model, QWidget* parent)
    : QScrollArea(parent), model_(std::move(model))
{
    setAccessibleName("Event detail");
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    connections_.emplace_back(model_->selectionChanged.connect([this] { rebuild(); }));
    // Under a storm the buffer changes thousands of times a second: only a new version of the shown
    // event redraws, and a publication at most once a second for its ages.
    connections_.emplace_back(model_->bufferChanged.connect([this] {
        if (selectedEvent() != shown_)
            rebuild();
    }));
    connections_.emplace_back(model_->rowsChanged.connect([this] {
        if (selectedEvent() != shown_ || (shown_ && builtAt_.elapsed() >= 1000))
            rebuild();
    }));
    rebuild();
}

FirehoseEventPtr FirehoseDetail::selectedEvent() const
{
    const auto& id = model_->selectedID();
    return id ? model_->event(*id) : nullptr;
}

FirehoseDetail::~FirehoseDetail() = default;

void FirehoseDetail::rebuild()
{
    const auto event = selectedEvent();
    shown_ = event;
    builtAt_.start();
    if (!event) {
        setWidget(new components::ui::EmptyState(
            {"Nothing selected", "square.dashed", "Select an event to read it in full."}));
        return;
    }
    const auto content = FirehoseDetailContent::of(*event, model_->canOpen(event->involvedObject));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QWidget(page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(new components::ui::StatusChip(qs(content.chipText), content.chipSeverity, header));
    auto* heading = new TokenLabel(qs(content.heading), DesignTokens::title3Semibold(), SystemColor::primary, header);
    heading->setAccessibleName("Reason");
    headerLayout->addWidget(heading);
    headerLayout->addStretch();
    header->setAccessibleName(qs(content.chipText + ", " + content.heading));
    layout->addWidget(header);

    auto* message = new TokenLabel(qs(content.message), DesignTokens::callout(),
                                   content.messageIsPlaceholder ? SystemColor::secondary : SystemColor::primary);
    message->setWordWrap(true);
    message->setSelectable(true);
    message->setAccessibleName("Message");
    layout->addWidget(card("Message", {message}, page));

    std::vector<QWidget*> objectRows;
    for (const auto& row : content.objectRows) {
        QWidget* value = nullptr;
        if (row.link) {
            // The event as it is now: the link opens what the view shows.
            value = new components::ui::ObjectLink(qs(row.value), [model = std::weak_ptr<FirehoseModel>(model_), event] {
                if (auto m = model.lock())
                    m->openInvolvedObject(*event);
            });
        } else {
            value = new components::ui::MonoText(qs(row.value));
        }
        value->setAccessibleName(qs(row.label + ": " + row.value));
        objectRows.push_back(labelledRow(qs(row.label), value, nullptr));
    }
    layout->addWidget(card("Object", objectRows, page));

    std::vector<QWidget*> timing{labelledRow("Last seen", timeValue(content.lastSeen), nullptr)};
    if (content.firstSeen)
        timing.push_back(labelledRow("First seen", timeValue(*content.firstSeen), nullptr));
    if (content.occurrences)
        timing.push_back(labelledRow("Occurrences",
                                     new TokenLabel(qs(*content.occurrences), DesignTokens::calloutMono(),
                                                    SystemColor::primary),
                                     nullptr));
    layout->addWidget(card("Timing", timing, page));

    if (!content.provenanceRows.empty()) {
        std::vector<QWidget*> rows;
        for (const auto& row : content.provenanceRows)
            rows.push_back(labelledRow(qs(row.label), new components::ui::MonoText(qs(row.value)), nullptr));
        layout->addWidget(card("Provenance", rows, page));
    }
    layout->addStretch();
    setWidget(page);
}

} // namespace dorvane::events::ui
