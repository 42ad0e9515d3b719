// A titled card around any content: the title in the headline style above the content, stacked 8
// apart and leading-aligned, with 12 of padding on a quiet rounded fill.
#pragma once

#include <QFrame>

class QVBoxLayout;

namespace dorvane::components::ui {

class TokenLabel;

class ContentCard : public QFrame {
    Q_OBJECT
public:
    explicit ContentCard(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    // Adds a view below the title and the views added before it; the card takes ownership.
    void addContent(QWidget* content);
    // The column the content stands in, for embedders that add layouts or spacing of their own.
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TokenLabel* title_;
    QVBoxLayout* content_;
};

} // namespace dorvane::components::ui
