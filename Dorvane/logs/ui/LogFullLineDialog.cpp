/*
 * Builds a resizable dialog with a title and two buttons above a read-only text view, and hands
 * copying back to the caller through a callback, so the dialog needs no knowledge of log lines or
 * of the clipboard.
 */
#include "Dorvane/logs/ui/LogFullLineDialog.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/FlowLayout.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::logs::ui {

using components::ui::DesignTokens;

// copyLine must hold a callable, because calling an empty std::function throws. The widgets hang
// from the dialog by Qt parenting and go with it.
LogFullLineDialog::LogFullLineDialog(const QString& text, std::function<void()> copyLine, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Full log line"));
    setAccessibleName(QStringLiteral("Full log line"));
    setMinimumSize(380, 300);
    resize(760, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* header = new QWidget(this);
    auto* flow = new components::ui::FlowLayout(8, header);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Full log line"), header);
    title->setFont(DesignTokens::captionSemibold());
    title->setAccessibleName(QStringLiteral("Full log line"));
    auto* copy = new QPushButton(QStringLiteral("Copy line"), header);
    copy->setAccessibleName(copy->text());
    auto* close = new QPushButton(QStringLiteral("Close"), header);
    close->setAccessibleName(close->text());
    flow->addWidget(title);
    flow->addWidget(copy);
    flow->addWidget(close);
    column->addWidget(header);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // Without wrapping, the line keeps its shape and the view scrolls sideways.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(DesignTokens::calloutMono());
    text_->setAccessibleName(QStringLiteral("Full line text"));
    text_->setPlainText(text);
    column->addWidget(text_, 1);
    // The callback is moved into the connection, so it lives as long as the dialog does.
    connect(copy, &QPushButton::clicked, this, [copyLine = std::move(copyLine)] { copyLine(); });
    // QDialog closes on Escape by itself (reject).
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace dorvane::logs::ui
