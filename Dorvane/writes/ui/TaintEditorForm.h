// The taint editor of one node, shown in a popover under "Edit taints": one row per taint, the
// NoExecute warning, the kubectl preview, and Save, which writes the whole list at the loaded version.
#pragma once

#include "Dorvane/writes/TaintEditor.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dorvane::writes::ui {

class BusyIndicator;
class CommandPreview;
class TaintRowWidgets;

class TaintEditorForm : public QWidget {
    Q_OBJECT
public:
    /// `close` hides the popover. Starts loading the node at once.
    TaintEditorForm(std::shared_ptr<ClusterSession> session, std::string nodeName,
                    std::vector<MutationService::NodeTaint> taints, std::function<void()> close,
                    QWidget* parent = nullptr);
    ~TaintEditorForm() override;

    TaintEditor& editor() { return editor_; }

private:
    void refresh();
    void syncRows();

    std::shared_ptr<ClusterSession> session_;
    TaintEditor editor_;
    std::function<void()> close_;
    QVBoxLayout* rowsLayout_;
    QWidget* rowsArea_;
    QScrollArea* scroll_;
    QLabel* emptyText_;
    QWidget* noExecuteBanner_;
    QLabel* noExecuteText_;
    CommandPreview* preview_;
    QWidget* failureBanner_ = nullptr;
    QVBoxLayout* outcomeLayout_;
    QWidget* warningsBanner_ = nullptr;
    BusyIndicator* busy_;
    QPushButton* reload_;
    QPushButton* save_;
    std::map<std::uint64_t, TaintRowWidgets*> rowWidgets_;
    boost::signals2::scoped_connection changedConnection_;
    boost::signals2::scoped_connection closeConnection_;
};

} // namespace dorvane::writes::ui
