// One volume of a pod: its name, a word for its source and the source's detail, in a row when they
// fit the width and stacked when they do not.
#pragma once

#include <QWidget>

class QBoxLayout;

namespace dorvane::details::ui {

class PodVolumeRow : public QWidget {
    Q_OBJECT
public:
    PodVolumeRow(const QString& name, const QString& type, const QString& detail, QWidget* parent = nullptr);

    bool isStacked() const;
    /// As narrow as the widest text: below its row width the three texts stack.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth() const;

    QBoxLayout* layout_;
};

} // namespace dorvane::details::ui
