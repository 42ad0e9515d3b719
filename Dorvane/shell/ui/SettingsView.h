// The settings window: the safety level new contexts start with, the detector's starting
// threshold and the two certificate expiry thresholds, written to the user defaults at once.
#pragma once

#include "Dorvane/shell/SettingsModel.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace dorvane::shell::ui {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(UserDefaults& defaults, QWidget* parent = nullptr);
    ~SettingsView() override;

private:
    void refresh();

    SettingsModel model_;
    QRadioButton* guarded_ = nullptr;
    QRadioButton* relaxed_ = nullptr;
    QLabel* safetyNote_ = nullptr;
    QComboBox* stuck_ = nullptr;
    QSpinBox* warning_ = nullptr;
    QSpinBox* critical_ = nullptr;
    bool refreshing_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
