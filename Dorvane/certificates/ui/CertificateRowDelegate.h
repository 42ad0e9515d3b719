// Draws the certificate table's cells: the Status chip, the kind's symbol beside the name over its
// namespace, the caption texts, and the row's finding chips.
#pragma once

#include <QStyledItemDelegate>

namespace dorvane::certificates::ui {

class CertificateRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CertificateRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace dorvane::certificates::ui
