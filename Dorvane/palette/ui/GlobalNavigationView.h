// The content of the stand-alone windows "New Cluster Window" and "Command Palette": a search
// field over the kubeconfig's contexts (and, in the full form, the workspaces and the fleet
// overview), the key hint, the kubeconfig's problems with Retry, and Close.
#pragma once

#include "Dorvane/palette/GlobalNavigationModel.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dorvane::palette::ui {

class GlobalNavigationView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{520, 480};

    GlobalNavigationView(std::unique_ptr<GlobalNavigationModel> model, QWidget* parent = nullptr);
    ~GlobalNavigationView() override;

    GlobalNavigationModel& model() const { return *model_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* resultList() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::unique_ptr<GlobalNavigationModel> model_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* noMatches_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* retry_ = nullptr;
    std::optional<std::string> shownHighlight_;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::palette::ui
