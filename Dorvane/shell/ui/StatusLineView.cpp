#include "Dorvane/shell/ui/StatusLineView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace dorvane::shell::ui {

namespace {

QColor badgeColour(StatusLine::Badge badge)
{
    switch (badge) {
    case StatusLine::Badge::live:
        return QColor(0x30, 0xb0, 0x50);
    case StatusLine::Badge::busy:
        return QColor(0x0a, 0x84, 0xff);
    case StatusLine::Badge::degraded:
        return QColor(0xff, 0x9f, 0x0a);
    case StatusLine::Badge::failed:
    case StatusLine::Badge::contextGone:
        return QColor(0xff, 0x3b, 0x30);
    case StatusLine::Badge::idle:
        return QColor(0x8e, 0x8e, 0x93);
    }
    return Qt::gray;
}

} // namespace

StatusLineView::StatusLineView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName("Connection status");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 7, 8, 7);
    text_ = new QLabel(this);
    text_->setAccessibleName("Status");
    QFont small = text_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    text_->setFont(small);
    layout->addWidget(text_, 1);
}

void StatusLineView::show(const StatusLine& line, const std::optional<std::string>& contextName)
{
    line_ = line;
    contextName_ = contextName;
    text_->setText(QString::fromStdString(line.text));
    setToolTip(QString::fromStdString(line.tooltip));
    text_->setToolTip(toolTip());
    update();
}

void StatusLineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    if (contextName_) {
        static const QColor palette[] = {QColor(0x0a, 0x84, 0xff), QColor(0x30, 0xb0, 0x50), QColor(0xff, 0x9f, 0x0a),
                                         QColor(0xbf, 0x5a, 0xf2), QColor(0xff, 0x37, 0x5f), QColor(0x64, 0xd2, 0xff),
                                         QColor(0xac, 0x8e, 0x68), QColor(0x5e, 0x5c, 0xe6), QColor(0x63, 0xe6, 0xe2),
                                         QColor(0xff, 0xd6, 0x0a)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette[qHash(QString::fromStdString(*contextName_)) % 10]);
        painter.drawRoundedRect(QRectF(2, 4, 3, height() - 8), 1.5, 1.5);
    }
    if (line_.modeNote)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColour(line_.badge));
    painter.drawEllipse(QRectF(10, height() / 2.0 - 4, 8, 8));
}

} // namespace dorvane::shell::ui
