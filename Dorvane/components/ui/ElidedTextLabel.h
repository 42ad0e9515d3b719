// One line of text that is shortened with an ellipsis (in the middle unless told otherwise) to the
// width it is given, never wrapped: names, targets and addresses in rows. It asks for the width of
// the whole text and gives way down to a few characters; the whole text stays its tooltip and its
// accessible name.
#pragma once

#include "Dorvane/components/ui/TokenLabel.h"

namespace dorvane::components::ui {

class ElidedTextLabel : public TokenLabel {
    Q_OBJECT
public:
    ElidedTextLabel(const QString& text, const QFont& font, SystemColor color, Qt::TextElideMode mode = Qt::ElideMiddle,
                    QWidget* parent = nullptr);

    const QString& fullText() const { return fullText_; }
    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
    Qt::TextElideMode mode_;
};

} // namespace dorvane::components::ui
