// The sheet that shows one whole log line, never its preview, with Copy line and Close (Escape).
#pragma once

#include <QDialog>

#include <functional>

class QPlainTextEdit;

namespace dorvane::logs::ui {

class LogFullLineDialog : public QDialog {
    Q_OBJECT
public:
    LogFullLineDialog(const QString& text, std::function<void()> copyLine, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return text_; }

private:
    QPlainTextEdit* text_;
};

} // namespace dorvane::logs::ui
