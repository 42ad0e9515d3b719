// The "Probe endpoint" form: a host, a port (443 unless it reads as a number) and an optional
// server name, handed to the model's manual probe, and the last manual result below.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace dorvane::certificates {
class CertificatesModel;
}

namespace dorvane::certificates::ui {

class ManualProbeForm : public QWidget {
    Q_OBJECT
public:
    explicit ManualProbeForm(std::shared_ptr<CertificatesModel> model, QWidget* parent = nullptr);
    ~ManualProbeForm() override;

    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    QLineEdit* serverNameField() const { return sni_; }
    QPushButton* probeButton() const { return probe_; }
    /// The shown result; null while there is none.
    QWidget* result() const { return result_; }

private:
    void probe();
    void refresh();

    std::shared_ptr<CertificatesModel> model_;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* sni_ = nullptr;
    QProgressBar* running_ = nullptr;
    QPushButton* probe_ = nullptr;
    QVBoxLayout* resultLayout_ = nullptr;
    QWidget* result_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::certificates::ui
