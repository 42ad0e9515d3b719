// The inspector column of the certificates mode: "Nothing selected", or the selected record's
// header, Identity, Validity, Consumers, Verification (with the wire probe) and kubectl cards. It
// is redrawn from the model whenever the selection, the records, the probes, the access review or
// the thresholds change; another selection starts a fresh view at the top.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace dorvane::components::ui {
class EmptyState;
}

namespace dorvane::certificates {
class CertificatesModel;
}

namespace dorvane::certificates::ui {

class CertificateDetailView : public QWidget {
    Q_OBJECT
public:
    explicit CertificateDetailView(std::shared_ptr<CertificatesModel> model, QWidget* parent = nullptr);
    ~CertificateDetailView() override;

    /// The shown record's id; none while "Nothing selected" shows.
    const std::optional<std::string>& shownID() const { return shownID_; }
    /// The Probe button of the shown record; null without a probe target.
    QPushButton* probeButton() const;
    /// The kubectl lines as shown.
    QStringList kubectlLines() const;

private:
    void refresh();

    std::shared_ptr<CertificatesModel> model_;
    QStackedWidget* pages_ = nullptr;
    components::ui::EmptyState* nothing_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::optional<std::string> shownID_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::certificates::ui
