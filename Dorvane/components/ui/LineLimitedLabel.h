// Wrapped text cut after a number of lines, the last one ending in an ellipsis; the whole text stays
// its tooltip. A limit of 0 shows every line.
#pragma once

#include "Dorvane/components/ui/TokenLabel.h"

namespace dorvane::components::ui {

class LineLimitedLabel : public TokenLabel {
    Q_OBJECT
public:
    LineLimitedLabel(const QString& text, const QFont& font, SystemColor color, int maximumLines,
                     QWidget* parent = nullptr);

    const QString& fullText() const { return fullText_; }
    int maximumLines() const { return maximumLines_; }

    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString shownText(int width) const;

    QString fullText_;
    int maximumLines_;
};

} // namespace dorvane::components::ui
