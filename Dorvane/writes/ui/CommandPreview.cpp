/*
 * Lays out a selectable label that takes the spare width and a copy button at its right.
 * setCommand() updates both together, so the button copies the command on display and disappears
 * when there is none.
 */
#include "Dorvane/writes/ui/CommandPreview.h"

#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>

namespace dorvane::writes::ui {

using components::SystemColor;
using components::ui::DesignTokens;

CommandPreview::CommandPreview(const QString& name, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    text_ = new components::ui::TokenLabel(QString(), DesignTokens::captionMono(), SystemColor::secondary);
    text_->setSelectable(true);
    text_->setAccessibleName(name);
    row->addWidget(text_, 1, Qt::AlignTop);
    copy_ = new components::ui::CopyButton(QStringLiteral("Copy ") + name, false);
    row->addWidget(copy_, 0, Qt::AlignTop);
}

void CommandPreview::setCommand(const QString& command, const QString& emptyText)
{
    const bool empty = command.isEmpty();
    // The placeholder goes to the label only. With an empty command and no placeholder, the label
    // is blank.
    text_->setText(empty ? emptyText : command);
    text_->setColor(empty ? SystemColor::tertiary : SystemColor::secondary);
    // Takes the command itself, never the placeholder, and an empty one also clears what was
    // copied before.
    copy_->setCopiedText(command);
    copy_->setVisible(!empty);
}

QString CommandPreview::shownText() const { return text_->text(); }

} // namespace dorvane::writes::ui
