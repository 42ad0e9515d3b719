// "Labels & annotations" of one object: the labels always listed, the annotations in a group that
// starts closed, and from nine entries on a filter field that narrows both lists. Draws nothing when
// the object has neither.
#pragma once

#include "Dorvane/components/LabelsCardContent.h"

#include <QWidget>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace dorvane::components::ui {

class ContentCard;
class TokenLabel;

class LabelsCard : public QWidget {
    Q_OBJECT
public:
    using Entries = LabelsCardContent::Entries;

    LabelsCard(Entries labels, Entries annotations, QWidget* parent = nullptr);

    // New labels (another object's) clear the filter; new annotations alone keep it.
    void setLabels(Entries labels);
    void setAnnotations(Entries annotations);

    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    bool annotationsExpanded() const { return annotationsExpanded_; }
    // What is shown now.
    const LabelsCardContent& content() const { return content_; }

    QLineEdit* filterField() const { return filterField_; }
    QToolButton* clearButton() const { return clearButton_; }
    QToolButton* annotationsToggle() const { return annotationsToggle_; }

private:
    void render();
    void toggleAnnotations();

    Entries labels_;
    Entries annotations_;
    QString filter_;
    bool annotationsExpanded_ = false;
    LabelsCardContent content_;
    bool hiddenForNoEntries_ = false;

    ContentCard* card_;
    QWidget* filterRow_;
    QLineEdit* filterField_;
    QToolButton* clearButton_;
    QWidget* labelRows_;
    TokenLabel* noMatch_;
    QWidget* annotationsGroup_;
    QToolButton* annotationsToggle_;
    QWidget* annotationRows_;
};

} // namespace dorvane::components::ui
