#include "Dorvane/helm/ui/HelmWidgets.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/helm/HelmDetailContent.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;

QProgressBar* busyBar(QWidget* parent, int width, const QString& name)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setAccessibleName(name);
    return bar;
}

QWidget* centredProgress(const QString& label, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(busyBar(page, 200, label), 0, Qt::AlignCenter);
    layout->addWidget(new components::ui::TokenLabel(label, DesignTokens::callout(), SystemColor::secondary, page), 0,
                      Qt::AlignCenter);
    layout->addStretch();
    return page;
}

QWidget* inlineProgress(const QString& label, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    auto* bar = busyBar(row, 40, label);
    bar->setFixedHeight(8);
    layout->addWidget(bar);
    layout->addWidget(new components::ui::TokenLabel(label, DesignTokens::caption(), SystemColor::secondary, row));
    layout->addStretch();
    return row;
}

bool showUnreadyPayload(const HelmModel::PayloadState* state, QStackedWidget* pages, QWidget* progress,
                        components::ui::EmptyState* placeholder)
{
    if (!state || state->kind == HelmModel::PayloadState::Case::loading) {
        pages->setCurrentWidget(progress);
        return true;
    }
    if (state->kind == HelmModel::PayloadState::Case::failed) {
        placeholder->setContent({QString::fromUtf8(HelmDetailContent::failedTitle), "exclamationmark.triangle",
                                 components::ui::qs(state->message), true});
        pages->setCurrentWidget(placeholder);
        return true;
    }
    return false;
}

} // namespace dorvane::helm::ui
