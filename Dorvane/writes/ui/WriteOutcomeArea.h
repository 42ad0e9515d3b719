// Under a write control: the failure of its last write in an inline warning banner, or the server's
// warnings of its last success until they are dismissed.
#pragma once

#include "Dorvane/writes/WriteOutcome.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

class QVBoxLayout;

namespace dorvane::writes {
class WriteAction;
}

namespace dorvane::writes::ui {

class WriteOutcomeArea : public QWidget {
    Q_OBJECT
public:
    /// Follows `action`, which must outlive the area.
    explicit WriteOutcomeArea(WriteAction& action, QWidget* parent = nullptr);

    /// Shows an error text and warnings that are not a WriteAction's.
    static QWidget* errorBanner(const QString& text, QWidget* parent = nullptr);

private:
    void refresh();

    WriteAction& action_;
    QVBoxLayout* layout_;
    WriteOutcome shown_;
    boost::signals2::scoped_connection connection_;
};

} // namespace dorvane::writes::ui
