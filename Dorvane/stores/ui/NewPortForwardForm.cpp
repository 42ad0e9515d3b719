#include "Dorvane/stores/ui/NewPortForwardForm.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/ProminentButton.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/stores/PortForwardStartModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

namespace {

QLineEdit* portField(const QString& name, const QString& placeholder, int width, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(name);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(width);
    return field;
}

} // namespace

NewPortForwardForm::NewPortForwardForm(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                       std::string podName, std::vector<ForwardablePort> declaredPorts, QWidget* parent)
    : NewPortForwardForm(std::move(session), Kind::pod, std::move(namespaceName), std::move(podName),
                         std::move(declaredPorts), parent)
{
}

NewPortForwardForm::NewPortForwardForm(std::shared_ptr<ClusterSession> session, Kind kind, std::string namespaceName,
                                       std::string name, std::vector<ForwardablePort> ports, QWidget* parent)
    : QWidget(parent), kind_(kind), namespaceName_(std::move(namespaceName)), name_(std::move(name)),
      ports_(std::move(ports)),
      model_(std::make_unique<PortForwardStartModel>(session->sharedPortForwards(), session->clientConfig(),
                                                     session->dynamicClient()))
{
    setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    const bool pod = kind_ == Kind::pod;
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    const QString title = pod ? QStringLiteral("Forward a Port") : QStringLiteral("Forward a Service Port");
    header->addWidget(new TokenLabel(title, DesignTokens::calloutMedium(), SystemColor::primary, this));
    const QString target = QString::fromStdString(PortForwardStartModel::targetText(namespaceName_, name_, !pod));
    header->addWidget(new components::ui::ElidedTextLabel(target, DesignTokens::captionMono(), SystemColor::secondary,
                                                          Qt::ElideMiddle, this));
    column->addLayout(header);
    setAccessibleName(title);

    if (pod)
        buildPodRow(column);
    else
        buildServiceRow(column);

    local_ = portField(QStringLiteral("Local port"), QStringLiteral("Local port (empty = automatic)"), 220, this);
    column->addWidget(local_);

    // One banner, shown while there is an error; a message runs to at most three lines (the whole
    // text stays in its tooltip and in what the user selects and copies).
    errorText_ = new TokenLabel(QString(), DesignTokens::captionMono(), SystemColor::primary);
    errorText_->setWordWrap(true);
    errorText_->setSelectable(true);
    QSizePolicy fills(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fills.setHeightForWidth(true); // keeps the wrapped height the label reports
    errorText_->setSizePolicy(fills);
    errorText_->setMaximumHeight(errorText_->fontMetrics().lineSpacing() * 3);
    errorBanner_ = new components::ui::StatusBanner(components::StatusSeverity::error, true, errorText_, this);
    errorBanner_->hide();
    column->addWidget(errorBanner_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    start_ = new components::ui::ProminentButton(QStringLiteral("Start"), this);
    // Neither has a keyboard shortcut, and Return in a field starts nothing.
    for (QPushButton* button : {cancel_, start_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &NewPortForwardForm::closeRequested);
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    changed_ = model_->changed.connect([this] { refresh(); });
    started_ = model_->started.connect([this] { Q_EMIT closeRequested(); });
    refresh();
}

NewPortForwardForm::~NewPortForwardForm() = default;

void NewPortForwardForm::buildPodRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    remote_ = portField(QStringLiteral("Remote port"), QStringLiteral("Remote port"), 140, this);
    row->addWidget(remote_);
    if (!ports_.empty()) {
        menuButton_ = new components::ui::SymbolButton("chevron.down.circle", SystemColor::secondary, 16, this);
        menuButton_->setToolTip(QStringLiteral("Ports this pod declares"));
        menuButton_->setAccessibleName(QStringLiteral("Ports this pod declares"));
        menu_ = new QMenu(menuButton_);
        for (const ForwardablePort& port : ports_) {
            const QString number = QString::number(port.port);
            menu_->addAction(QString::fromStdString(port.label), this, [this, number] { remote_->setText(number); });
        }
        connect(menuButton_, &QToolButton::clicked, this,
                [this] { menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height()))); });
        row->addWidget(menuButton_);
        // The first declared port is there as the form opens.
        remote_->setText(QString::number(ports_.front().port));
    }
    row->addStretch(1);
    column->addLayout(row);
    connect(remote_, &QLineEdit::textChanged, this, [this] { refresh(); });
}

void NewPortForwardForm::buildServiceRow(QVBoxLayout* column)
{
    if (ports_.empty()) {
        auto* none = new TokenLabel(QStringLiteral("This service declares no TCP ports."), DesignTokens::caption(),
                                    SystemColor::secondary, this);
        column->addWidget(none);
        return;
    }
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QStringLiteral("Service port"));
    picker_->setFixedWidth(220);
    for (const ForwardablePort& port : ports_)
        picker_->addItem(QString::fromStdString(port.label));
    picker_->setCurrentIndex(0); // the first port is chosen as the form opens
    column->addWidget(picker_);
}

void NewPortForwardForm::start()
{
    const std::string local = local_->text().toStdString();
    if (kind_ == Kind::pod) {
        model_->startPod(namespaceName_, name_, remote_->text().toStdString(), local);
        return;
    }
    std::optional<ForwardablePort> selected;
    if (picker_ && picker_->currentIndex() >= 0)
        selected = ports_.at(std::size_t(picker_->currentIndex()));
    model_->startService(namespaceName_, name_, selected, local);
}

QString NewPortForwardForm::errorText() const
{
    return QString::fromStdString(model_->startError().value_or(""));
}

void NewPortForwardForm::refresh()
{
    const bool hasTarget = kind_ == Kind::pod ? !remote_->text().isEmpty() : picker_ != nullptr;
    start_->setEnabled(!model_->starting() && hasTarget);

    // The error stays until the next Start replaces or clears it.
    const auto& error = model_->startError();
    const QString message = QString::fromStdString(error.value_or(""));
    errorText_->setText(message);
    errorText_->setToolTip(message);
    errorBanner_->setAccessibleName(message);
    errorBanner_->setVisible(error.has_value());
}

} // namespace dorvane::ui
