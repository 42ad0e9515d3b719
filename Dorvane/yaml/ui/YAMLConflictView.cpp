#include "Dorvane/yaml/ui/YAMLConflictView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::editing::ui {

using components::SystemColor;
using components::ui::DesignTokens;

namespace {

constexpr qreal tintOpacity = 0.14;

// One side of a row: sign, number and line text on a tint that reaches the row's edges.
class DiffSide : public QWidget {
public:
    DiffSide(const DetailDiffLine& line, bool serverSide, QWidget* parent) : QWidget(parent), tinted_(line.tinted(serverSide))
    {
        tint_ = serverSide ? SystemColor::red : SystemColor::green;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 1, 4, 1);
        row->setSpacing(4);
        const QFont mono = DesignTokens::calloutMono();
        auto* sign = new QLabel(QString::fromStdString(line.marker(serverSide)), this);
        sign->setFont(mono);
        sign->setFixedWidth(16);
        sign->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const auto& number = serverSide ? line.liveNumber : line.draftNumber;
        auto* numberLabel = new QLabel(number ? QString::number(*number) : QStringLiteral("\u2014"), this);
        numberLabel->setFont(mono);
        numberLabel->setMinimumWidth(24);
        numberLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QPalette secondary = numberLabel->palette();
        secondary.setColor(QPalette::WindowText, DesignTokens::color(SystemColor::secondary, palette()));
        numberLabel->setPalette(secondary);
        const auto& text = serverSide ? line.row.left : line.row.right;
        auto* textLabel = new QLabel(text ? QString::fromStdString(*text) : QStringLiteral(" "), this);
        textLabel->setFont(mono);
        textLabel->setTextFormat(Qt::PlainText);
        textLabel->setWordWrap(true);
        textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(sign, 0, Qt::AlignTop);
        row->addWidget(numberLabel, 0, Qt::AlignTop);
        row->addWidget(textLabel, 1);
        setAccessibleName(QString::fromStdString(line.accessibilityLabel(serverSide)));
        for (QWidget* child : {static_cast<QWidget*>(sign), static_cast<QWidget*>(numberLabel),
                               static_cast<QWidget*>(textLabel)})
            child->setAccessibleName(accessibleName());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!tinted_)
            return;
        QPainter painter(this);
        QColor color = DesignTokens::color(tint_, palette());
        color.setAlphaF(tintOpacity);
        painter.fillRect(rect(), color);
    }

private:
    bool tinted_;
    SystemColor tint_;
};

QLabel* captionLabel(const QString& text, QWidget* parent, bool secondary)
{
    auto* label = new QLabel(text, parent);
    label->setFont(DesignTokens::caption());
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, DesignTokens::color(SystemColor::secondary, palette));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

YAMLConflictView::YAMLConflictView(std::string liveYAML, std::string draftYAML, Actions actions, QWidget* parent)
    : QWidget(parent), liveYAML_(std::move(liveYAML)), draftYAML_(std::move(draftYAML)), actions_(std::move(actions))
{
    setAccessibleName(QStringLiteral("Write conflict"));
    setMinimumSize(380, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 12, 12, 12);
    headerColumn->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("The object changed on the server while you were editing"), header);
    title->setFont(DesignTokens::calloutMedium());
    title->setWordWrap(true);
    headerColumn->addWidget(title);
    headerColumn->addWidget(captionLabel(
        QStringLiteral("Your edit was not saved. Minus marks removed server lines; plus marks added draft lines. "
                       "Re-apply to overwrite the server's version with yours, or keep editing."),
        header, true));
    headerColumn->addWidget(captionLabel(QStringLiteral("Re-apply updates only metadata.resourceVersion in your "
                                                        "draft. YAML formatting and comments may change."),
                                         header, true));
    counts_ = captionLabel(QString::fromStdString(DiffCounts{}.text()), header, false);
    counts_->setAccessibleName(QStringLiteral("Change counts"));
    headerColumn->addWidget(counts_);
    column->addWidget(header);
    column->addWidget(new components::ui::Divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAccessibleName(QStringLiteral("Differences"));
    column->addWidget(scroll_, 1);
    column->addWidget(new components::ui::Divider(this));

    footer_ = new QBoxLayout(QBoxLayout::LeftToRight);
    footer_->setContentsMargins(12, 12, 12, 12);
    footer_->setSpacing(8);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setFixedSize(64, 10);
    progress_->setTextVisible(false);
    progress_->setVisible(false);
    progress_->setAccessibleName(QStringLiteral("Re-applying"));
    discard_ = new QPushButton(QStringLiteral("Discard my edits"), this);
    keepEditing_ = new QPushButton(QStringLiteral("Keep editing"), this);
    reapply_ = new QPushButton(QStringLiteral("Re-apply my version"), this);
    reapply_->setDefault(true);
    QPalette destructive = discard_->palette();
    destructive.setColor(QPalette::ButtonText, DesignTokens::color(SystemColor::red, destructive));
    discard_->setPalette(destructive);
    for (QPushButton* button : {discard_, keepEditing_, reapply_})
        button->setAccessibleName(button->text());
    footer_->addStretch(1);
    footer_->addWidget(progress_, 0, Qt::AlignRight);
    footer_->addWidget(discard_, 0, Qt::AlignRight);
    footer_->addWidget(keepEditing_, 0, Qt::AlignRight);
    footer_->addWidget(reapply_, 0, Qt::AlignRight);
    column->addLayout(footer_);
    // More rows once the list is scrolled to within a page of its end, or laid out that short.
    auto nearTheEnd = [this] {
        const QScrollBar* bar = scroll_->verticalScrollBar();
        if (bar->maximum() - bar->value() <= bar->pageStep())
            buildMoreRows();
    };
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, nearTheEnd);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, nearTheEnd);

    connect(discard_, &QPushButton::clicked, this, [this] { if (actions_.discard) actions_.discard(); });
    connect(keepEditing_, &QPushButton::clicked, this, [this] { if (actions_.keepEditing) actions_.keepEditing(); });
    connect(reapply_, &QPushButton::clicked, this, [this] { if (actions_.reapply) actions_.reapply(); });

    rebuildRows(); // the heading alone until the rows are in
    // The rows are computed once, after the sheet is on screen.
    QTimer::singleShot(0, this, [this] { computeRows(); });
}

QSize YAMLConflictView::sizeHint() const { return {1000, 620}; }

QString YAMLConflictView::countsText() const { return counts_->text(); }

void YAMLConflictView::computeRows()
{
    lines_ = DetailDiffLine::numbered(YAMLDiff::rows(liveYAML_, draftYAML_));
    counts_->setText(QString::fromStdString(DiffCounts::of(lines_).text()));
    rebuildRows();
}

void YAMLConflictView::rebuildRows()
{
    auto* host = new QWidget();
    auto* rows = new QVBoxLayout(host);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto heading = [host](const QString& text) {
        auto* label = new QLabel(text, host);
        label->setFont(DesignTokens::headline());
        label->setContentsMargins(8, 8, 8, 8);
        label->setAccessibleName(text);
        return label;
    };
    if (compact_) {
        rows->addWidget(heading(QStringLiteral("Unified changes: server \u2212 / draft +")));
    } else {
        auto* headingRow = new QHBoxLayout();
        headingRow->setSpacing(0);
        headingRow->addWidget(heading(QStringLiteral("Live (server) \u2212")), 1);
        headingRow->addWidget(heading(QStringLiteral("Your edit +")), 1);
        rows->addLayout(headingRow);
    }
    rows->addStretch(1);
    scroll_->setWidget(host); // deletes the previous host
    rowsHost_ = host;
    rows_ = rows;
    builtLines_ = 0;
    buildMoreRows();
}

void YAMLConflictView::buildMoreRows()
{
    if (!rows_ || builtLines_ >= lines_.size())
        return;
    const std::size_t end = std::min(lines_.size(), builtLines_ + rowBatch);
    QWidget* host = rowsHost_;
    for (std::size_t i = builtLines_; i < end; ++i) {
        const DetailDiffLine& line = lines_[i];
        const int at = rows_->count() - 1; // before the closing stretch
        if (compact_) {
            if (line.row.left)
                rows_->insertWidget(at, new DiffSide(line, true, host));
            if (line.row.right && line.row.change != YAMLDiff::Change::equal)
                rows_->insertWidget(rows_->count() - 1, new DiffSide(line, false, host));
            continue;
        }
        auto* row = new QHBoxLayout();
        row->setSpacing(0);
        row->addWidget(new DiffSide(line, true, host), 1);
        auto* divider = new QFrame(host);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setFixedWidth(1);
        row->addWidget(divider);
        row->addWidget(new DiffSide(line, false, host), 1);
        rows_->insertLayout(at, row);
    }
    builtLines_ = end;
}

bool YAMLConflictView::isFooterStacked() const { return footer_->direction() == QBoxLayout::TopToBottom; }

void YAMLConflictView::arrangeFooter()
{
    const auto margins = footer_->contentsMargins();
    int natural = margins.left() + margins.right();
    for (QPushButton* button : {discard_, keepEditing_, reapply_})
        natural += button->sizeHint().width() + footer_->spacing();
    if (progress_->isVisible())
        natural += progress_->width() + footer_->spacing();
    const auto direction = natural > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (footer_->direction() != direction)
        footer_->setDirection(direction);
}

void YAMLConflictView::setReapplying(bool reapplying)
{
    reapplying_ = reapplying;
    progress_->setVisible(reapplying);
    arrangeFooter();
    for (QPushButton* button : {discard_, keepEditing_, reapply_})
        button->setEnabled(!reapplying);
}

void YAMLConflictView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeFooter();
    const bool compact = scroll_->width() < sideBySideMinimumWidth;
    if (compact != compact_) {
        compact_ = compact;
        rebuildRows();
    }
}

void YAMLConflictView::keyPressEvent(QKeyEvent* event)
{
    if (reapplying_) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && actions_.keepEditing) {
        actions_.keepEditing();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && actions_.reapply) {
        actions_.reapply();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace dorvane::editing::ui
