#include "Dorvane/shell/ui/SettingsView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Platform/defaults/UserDefaults.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

namespace {

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new components::ui::TokenLabel(text, components::ui::DesignTokens::caption(),
                                                 components::SystemColor::secondary, parent);
    label->setWordWrap(true);
    return label;
}

QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setAccessibleName(title);
    return box;
}

} // namespace

SettingsView::SettingsView(UserDefaults& defaults, QWidget* parent) : QWidget(parent), model_(defaults)
{
    setWindowTitle("Settings");
    setAccessibleName("Settings");
    setFixedWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* safety = section("Safety", this);
    auto* safetyLayout = new QVBoxLayout(safety);
    auto* safetyForm = new QFormLayout;
    auto* choices = new QVBoxLayout;
    guarded_ = new QRadioButton("Guarded", safety);
    relaxed_ = new QRadioButton("Relaxed", safety);
    guarded_->setAccessibleName("Guarded");
    relaxed_->setAccessibleName("Relaxed");
    auto* group = new QButtonGroup(this);
    group->addButton(guarded_);
    group->addButton(relaxed_);
    choices->addWidget(guarded_);
    choices->addWidget(relaxed_);
    safetyForm->addRow("New contexts start", choices);
    safetyLayout->addLayout(safetyForm);
    safetyNote_ = note({}, safety);
    safetyNote_->setAccessibleName("Safety note");
    safetyLayout->addWidget(safetyNote_);
    safetyLayout->addWidget(note("Contexts you've already set keep their own level \u2014 this only seeds contexts "
                                 "Dorvane hasn't seen.",
                                 safety));
    layout->addWidget(safety);

    auto* detector = section("Terminating detector", this);
    auto* detectorLayout = new QVBoxLayout(detector);
    auto* detectorForm = new QFormLayout;
    stuck_ = new QComboBox(detector);
    stuck_->setAccessibleName("Count as stuck after");
    for (const auto& option : SettingsModel::stuckOptions)
        stuck_->addItem(QString::fromUtf8(option.label.data(), int(option.label.size())));
    detectorForm->addRow("Count as stuck after", stuck_);
    detectorLayout->addLayout(detectorForm);
    detectorLayout->addWidget(note("The detector's starting threshold. Each scan can still adjust it in the view.", detector));
    layout->addWidget(detector);

    auto* certificates = section("Certificate expiry", this);
    auto* certificatesLayout = new QVBoxLayout(certificates);
    warning_ = new QSpinBox(certificates);
    warning_->setAccessibleName("Warning threshold");
    warning_->setPrefix("Warning under ");
    warning_->setSuffix(" days");
    critical_ = new QSpinBox(certificates);
    critical_->setAccessibleName("Critical threshold");
    critical_->setPrefix("Critical under ");
    critical_->setSuffix(" days");
    certificatesLayout->addWidget(warning_);
    certificatesLayout->addWidget(critical_);
    certificatesLayout->addWidget(note("Defaults mirror x509-certificate-exporter (28 / 7), so alerts here agree with "
                                       "what a Prometheus shop would page on. Applies to the next certificate scan.",
                                       certificates));
    layout->addWidget(certificates);
    layout->addStretch();

    connect(guarded_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !refreshing_)
            model_.setDefaultSafety(SafetyLevel::guarded);
    });
    connect(relaxed_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !refreshing_)
            model_.setDefaultSafety(SafetyLevel::relaxed);
    });
    connect(stuck_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            model_.setStuckOption(static_cast<std::size_t>(index));
    });
    connect(warning_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_)
            model_.setWarningDays(value);
    });
    connect(critical_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_)
            model_.setCriticalDays(value);
    });
    for (const auto key : {defaultSafetyLevelKey, SettingsModel::stuckThresholdKey, SettingsModel::certCriticalDaysKey,
                           SettingsModel::certWarningDaysKey})
        connections_.emplace_back(defaults.observe(key, [this] { refresh(); }));
    refresh();
    adjustSize();
}

SettingsView::~SettingsView() = default;

void SettingsView::refresh()
{
    refreshing_ = true;
    const bool relaxed = model_.defaultSafetyChoice() == SafetyLevel::relaxed;
    relaxed_->setChecked(relaxed);
    guarded_->setChecked(!relaxed);
    safetyNote_->setText(QString::fromStdString(model_.safetyNote()));
    const auto option = model_.stuckOptionIndex();
    stuck_->setCurrentIndex(option ? static_cast<int>(*option) : -1);
    const auto warningRange = model_.warningRange();
    const auto criticalRange = model_.criticalRange();
    warning_->setRange(int(warningRange.minimum), int(warningRange.maximum));
    critical_->setRange(int(criticalRange.minimum), int(criticalRange.maximum));
    warning_->setValue(int(model_.shownWarningDays()));
    critical_->setValue(int(model_.shownCriticalDays()));
    refreshing_ = false;
}

} // namespace dorvane::shell::ui
