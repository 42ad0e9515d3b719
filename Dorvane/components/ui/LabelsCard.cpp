/*
 * Shows two lists of key and value rows under one filter field. Setters, the field, the clear
 * button and the disclosure button each change one piece of state (labels, annotations, filter or
 * the expanded choice) and then call render. render has LabelsCardContent work out what should be
 * visible, compares it with what was shown last, and brings the widgets in line. Rows are rebuilt
 * only when they differ; the other widgets are updated on each pass that leaves the card visible.
 */
#include "Dorvane/components/ui/LabelsCard.h"

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::components::ui {
namespace {

constexpr int annotationValueLines = 3;

// The disclosure title of the annotations group, in the secondary colour of the card's text.
class DisclosureButton : public QToolButton {
public:
    explicit DisclosureButton(QWidget* parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setFont(DesignTokens::callout());
        applyColor();
    }

protected:
    // setPalette in applyColor raises another PaletteChange; applying_ stops that one from calling
    // applyColor again without end.
    void changeEvent(QEvent* event) override
    {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !applying_)
            applyColor();
    }

private:
    void applyColor()
    {
        applying_ = true;
        // Resolves the colour against the parent's palette, because this button's own already
        // carries the override from the last call.
        const QPalette inherited = parentWidget() ? parentWidget()->palette() : palette();
        // A fresh palette with one role set overrides just that role; the others go on following
        // the parent.
        QPalette own;
        own.setColor(QPalette::ButtonText, DesignTokens::color(SystemColor::secondary, inherited));
        setPalette(own);
        applying_ = false;
    }

    bool applying_ = false;
};

QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Annotation rows are cut at three lines and set all in secondary, as their group is.
void replaceRows(QWidget* holder, const std::vector<LabelsCardContent::Pair>& pairs, int maximumLines)
{
    // Direct children only: deleting a row also deletes the labels inside it, so a recursive list
    // would hold pointers to widgets already gone.
    for (QWidget* old : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    // The cast relies on the holder having been given its layout by column().
    auto* layout = static_cast<QVBoxLayout*>(holder->layout());
    for (const auto& [key, value] : pairs) {
        auto* row = new KeyValueRow(QString::fromStdString(key), QString::fromStdString(value), true, holder);
        row->setMaximumValueLines(maximumLines);
        // A limit of 0 means no limit and marks the label list, whose values keep their primary
        // colour.
        if (maximumLines > 0)
            row->valueLabel()->setColor(SystemColor::secondary);
        layout->addWidget(row);
        row->show(); // the holder may already be on screen
    }
    // An empty holder is hidden so that it takes no room in its parent's layout.
    holder->setVisible(!pairs.empty());
}

} // namespace

LabelsCard::LabelsCard(Entries labels, Entries annotations, QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)), annotations_(std::move(annotations))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = column(this, 0);
    card_ = new ContentCard(QStringLiteral("Labels & annotations"), this);
    outer->addWidget(card_);

    filterRow_ = new QWidget(card_);
    filterRow_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* filterLine = new QHBoxLayout(filterRow_);
    filterLine->setContentsMargins(0, 0, 0, 0);
    filterLine->setSpacing(4);
    const QFont callout = DesignTokens::callout();
    filterLine->addWidget(new SymbolView("magnifyingglass", SystemColor::tertiary, QFontMetrics(callout).height(),
                                         filterRow_));
    filterField_ = new QLineEdit(filterRow_);
    filterField_->setFont(callout);
    filterField_->setFrame(false);
    filterField_->setPlaceholderText(QStringLiteral("Filter keys and values"));
    filterField_->setAccessibleName(QStringLiteral("Filter labels and annotations"));
    // The plain field style: no frame and no background of its own, only the role set here.
    QPalette plain;
    plain.setColor(QPalette::Base, Qt::transparent);
    filterField_->setPalette(plain);
    filterLine->addWidget(filterField_, 1);
    clearButton_ = new SymbolButton("xmark.circle.fill", SystemColor::tertiary, 14, filterRow_);
    clearButton_->setCursor(Qt::ArrowCursor);
    clearButton_->setAccessibleName(QStringLiteral("Clear filter"));
    clearButton_->setToolTip(QStringLiteral("Clear filter"));
    filterLine->addWidget(clearButton_);
    card_->addContent(filterRow_);
    // Typing runs through setFilter to render, which finds the field already holding the filter
    // and leaves it alone.
    connect(filterField_, &QLineEdit::textChanged, this, &LabelsCard::setFilter);
    // Clearing goes the other way: the filter changes first, and render then empties the field.
    connect(clearButton_, &QToolButton::clicked, this, [this] { setFilter(QString()); });

    labelRows_ = new QWidget(card_);
    labelRows_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column(labelRows_, 6);
    card_->addContent(labelRows_);

    noMatch_ = new TokenLabel(QString(), DesignTokens::caption(), SystemColor::secondary, card_);
    noMatch_->setWordWrap(true);
    noMatch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card_->addContent(noMatch_);

    annotationsGroup_ = new QWidget(card_);
    annotationsGroup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* group = column(annotationsGroup_, 6);
    annotationsToggle_ = new DisclosureButton(annotationsGroup_);
    group->addWidget(annotationsToggle_, 0, Qt::AlignLeft);
    annotationRows_ = new QWidget(annotationsGroup_);
    column(annotationRows_, 6);
    group->addWidget(annotationRows_);
    card_->addContent(annotationsGroup_);
    connect(annotationsToggle_, &QToolButton::clicked, this, &LabelsCard::toggleAnnotations);

    // Runs last because render touches every widget created above.
    render();
}

void LabelsCard::setLabels(Entries labels)
{
    // Setting equal labels again returns here, so a refresh of the same object keeps the filter
    // the user typed.
    if (labels == labels_)
        return;
    labels_ = std::move(labels);
    // Cleared directly and not through setFilter, so that one render sees the new labels and the
    // empty filter together.
    filter_.clear();
    render();
}

void LabelsCard::setAnnotations(Entries annotations)
{
    if (annotations == annotations_)
        return;
    annotations_ = std::move(annotations);
    render();
}

void LabelsCard::setFilter(const QString& filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    render();
}

// Flips the state shown, not the stored choice. If the group is shown open while the stored choice
// is false, a click stores false again, and the group closes once nothing else holds it open.
void LabelsCard::toggleAnnotations()
{
    // The user's choice is kept even while a filter holds the group open.
    annotationsExpanded_ = !content_.annotationsExpanded;
    render();
}

void LabelsCard::render()
{
    // Kept apart from content_ until the comparison below is done, since content_ still describes
    // the rows on screen.
    const LabelsCardContent next =
        LabelsCardContent::make(labels_, annotations_, filter_.toStdString(), annotationsExpanded_);
    // Keeps the existing row widgets when a change, such as one more typed letter, leaves the same
    // entries. The check for an empty layout forces a build on the first pass, when no rows exist
    // yet, and repeats it while there are no label rows.
    const bool rowsChanged = next.labelRows != content_.labelRows || next.annotationRows != content_.annotationRows ||
                             next.annotationsExpanded != content_.annotationsExpanded || labelRows_->layout()->isEmpty();
    content_ = next;
    // Only the card hides itself; showing it is the embedder's business unless the card hid it.
    if (!content_.visible) {
        // Remembers that the card hid itself, so that a later render shows it again only in that
        // case and leaves an embedder's own hide() in force.
        hiddenForNoEntries_ = true;
        hide();
        return;
    }
    if (hiddenForNoEntries_) {
        hiddenForNoEntries_ = false;
        show();
    }

    filterRow_->setVisible(content_.showsFilterRow);
    // While the user types, the texts are equal and setText is skipped, which would otherwise move
    // the cursor to the end.
    if (filterField_->text() != filter_) {
        // Without the blocker, setText would emit textChanged and call back into setFilter in the
        // middle of this render.
        const QSignalBlocker quiet(filterField_);
        filterField_->setText(filter_);
    }
    clearButton_->setVisible(content_.showsClearButton);

    if (rowsChanged) {
        replaceRows(labelRows_, content_.labelRows, 0);
        // A closed group is given an empty list, so its rows are deleted and not merely hidden;
        // opening it creates them anew.
        replaceRows(annotationRows_, content_.annotationsExpanded ? content_.annotationRows
                                                                  : std::vector<LabelsCardContent::Pair>{},
                    annotationValueLines);
    }
    noMatch_->setVisible(content_.noMatchText.has_value());
    if (content_.noMatchText)
        noMatch_->setText(QString::fromStdString(*content_.noMatchText));

    annotationsGroup_->setVisible(content_.showsAnnotations);
    const QString title = QString::fromStdString(content_.annotationsTitle);
    annotationsToggle_->setText(title);
    annotationsToggle_->setAccessibleName(title);
    // The arrow below shows the state only visually; the description gives it to assistive tools
    // as well.
    annotationsToggle_->setAccessibleDescription(content_.annotationsExpanded ? QStringLiteral("expanded")
                                                                              : QStringLiteral("collapsed"));
    annotationsToggle_->setArrowType(content_.annotationsExpanded ? Qt::DownArrow : Qt::RightArrow);
}

} // namespace dorvane::components::ui
