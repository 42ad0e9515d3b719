#include "Dorvane/certificates/ui/ManualProbeForm.h"

#include "Dorvane/certificates/CertificateWidgetContent.h"
#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/certificates/ui/CertificateWidgets.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::certificates::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

namespace {

QLineEdit* titledField(const QString& title, QWidget* parent, QBoxLayout* into, int width)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new TokenLabel(title, DesignTokens::caption(), SystemColor::secondary, column));
    auto* field = new QLineEdit(column);
    field->setAccessibleName(title);
    layout->addWidget(field);
    if (width > 0)
        column->setFixedWidth(width);
    into->addWidget(column, width > 0 ? 0 : 1);
    return field;
}

} // namespace

ManualProbeForm::ManualProbeForm(std::shared_ptr<CertificatesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Probe an endpoint");
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new TokenLabel("Probe an endpoint", DesignTokens::headline(), SystemColor::primary, this));
    auto* intro = new TokenLabel(QString::fromUtf8(manualProbeIntro), DesignTokens::caption(), SystemColor::secondary, this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* address = new QHBoxLayout();
    address->setSpacing(8);
    host_ = titledField("Host", this, address, 200);
    port_ = titledField("Port", this, address, 60);
    port_->setText("443");
    address->addStretch();
    layout->addLayout(address);
    auto* nameRow = new QHBoxLayout();
    sni_ = titledField("SNI (optional \u2014 the hostname the cert was minted for)", this, nameRow, 0);
    layout->addLayout(nameRow);

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    running_ = new QProgressBar(this);
    running_->setRange(0, 0);
    running_->setTextVisible(false);
    running_->setFixedSize(40, 8);
    running_->setAccessibleName("Probing");
    actions->addWidget(running_);
    probe_ = new QPushButton("Probe", this);
    probe_->setAccessibleName("Probe");
    probe_->setDefault(true);
    probe_->setAutoDefault(true);
    actions->addWidget(probe_);
    layout->addLayout(actions);
    resultLayout_ = new QVBoxLayout();
    resultLayout_->setSpacing(12);
    layout->addLayout(resultLayout_);

    connect(probe_, &QPushButton::clicked, this, [this] { probe(); });
    for (auto* field : {host_, port_, sni_})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (probe_->isEnabled())
                probe();
        });
    connect(host_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connections_.emplace_back(model_->manualProbeChanged.connect([this] { refresh(); }));
    refresh();
}

ManualProbeForm::~ManualProbeForm() = default;

void ManualProbeForm::probe()
{
    model_->startManualProbe(manualProbeHost(host_->text().toStdString()), manualProbePort(port_->text().toStdString()),
                             manualProbeServerName(sni_->text().toStdString()));
}

void ManualProbeForm::refresh()
{
    const bool running = model_->manualProbeRunning();
    running_->setVisible(running);
    probe_->setEnabled(!running && !manualProbeHost(host_->text().toStdString()).empty());
    while (auto* item = resultLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    result_ = nullptr;
    if (const auto& attempt = model_->manualProbe()) {
        resultLayout_->addWidget(new components::ui::Divider(this));
        result_ = probeResultView(*attempt, this);
        resultLayout_->addWidget(result_);
    }
    adjustSize();
}

} // namespace dorvane::certificates::ui
