// The command palette card: a search field, the failure banner or the truncation notice of the
// object search, the sectioned result list and the key hint. It draws its CommandPaletteModel and
// forwards keys, clicks and pointer movement to it.
#pragma once

#include "Dorvane/palette/CommandPaletteModel.h"

#include <QFrame>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;

namespace dorvane::palette::ui {

class PaletteResultListModel;

class CommandPaletteView : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 580;
    static constexpr int maximumListHeight = 380;

    CommandPaletteView(std::unique_ptr<CommandPaletteModel> model, QWidget* parent = nullptr);
    ~CommandPaletteView() override;

    CommandPaletteModel& model() const { return *model_; }
    QLineEdit* searchField() const { return search_; }
    QListView* resultList() const { return list_; }
    PaletteResultListModel* listModel() const { return rows_; }

    /// On screen: the model starts and the search field takes the focus.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void hoverAt(QMouseEvent* event);

    std::unique_ptr<CommandPaletteModel> model_;
    QLineEdit* search_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QWidget* problem_ = nullptr;
    QLabel* problemText_ = nullptr;
    QWidget* partial_ = nullptr;
    QLabel* emptyLine_ = nullptr;
    QListView* list_ = nullptr;
    PaletteResultListModel* rows_ = nullptr;
    std::optional<std::string> shownHighlight_;
    bool presented_ = false;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::palette::ui
