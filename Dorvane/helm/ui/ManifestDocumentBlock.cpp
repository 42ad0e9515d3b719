#include "Dorvane/helm/ui/ManifestDocumentBlock.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

constexpr int documentTextPadding = 8;

// A document's text on the quaternary fill, in a rounded rectangle.
class DocumentText : public QLabel {
public:
    DocumentText(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setFont(DesignTokens::calloutMono());
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContentsMargins(documentTextPadding, documentTextPadding, documentTextPadding, documentTextPadding);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, DesignTokens::subtleFill(palette()));
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The size the built block will about take, from its line count and longest line alone: laying
// out the text itself is the cost that waiting saves.
QSize estimatedBlockSize(const ManifestDoc& doc)
{
    std::size_t lines = 1, longest = 0, start = 0;
    for (std::size_t end = doc.text.find('\n'); ; end = doc.text.find('\n', start)) {
        longest = std::max(longest, (end == std::string::npos ? doc.text.size() : end) - start);
        if (end == std::string::npos)
            break;
        ++lines;
        start = end + 1;
    }
    const QFontMetrics text(DesignTokens::calloutMono());
    int height = QFontMetrics(DesignTokens::headline()).height() + 4 + int(lines) * text.lineSpacing() +
                 2 * documentTextPadding;
    if (doc.showsSourceLine())
        height += 1 + QFontMetrics(DesignTokens::caption2()).height();
    return {int(longest) * text.horizontalAdvance(QLatin1Char('M')) + 2 * documentTextPadding, height};
}

} // namespace

ManifestDocumentBlock::ManifestDocumentBlock(ManifestDoc doc, QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)), estimate_(estimatedBlockSize(doc_))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(estimate_);
}

QSize ManifestDocumentBlock::sizeHint() const { return built_ ? QWidget::sizeHint() : estimate_; }

void ManifestDocumentBlock::build()
{
    if (built_)
        return;
    built_ = true;
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* heading = new QWidget(this);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(1);
    headingLayout->addWidget(
        new components::ui::TokenLabel(qs(doc_.title()), DesignTokens::headline(), SystemColor::primary, heading));
    if (doc_.showsSourceLine())
        headingLayout->addWidget(
            new components::ui::TokenLabel(qs(*doc_.source), DesignTokens::caption2(), SystemColor::tertiary, heading));
    layout->addWidget(heading);
    layout->addWidget(new DocumentText(qs(doc_.text), this));
    // Children added to a shown block appear only after the next event pass otherwise.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    updateGeometry();
}

} // namespace dorvane::helm::ui
