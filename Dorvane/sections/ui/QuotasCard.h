// The resource quotas of a namespace; takes no room while there is nothing to show.
#pragma once

#include "Dorvane/sections/QuotasModel.h"

#include <QWidget>

#include <memory>

namespace dorvane::sections::ui {

class QuotasCard : public QWidget {
    Q_OBJECT
public:
    QuotasCard(std::shared_ptr<ClusterSession> session, QuotasBlock block, QWidget* parent = nullptr);
    ~QuotasCard() override;

    void setBlock(QuotasBlock block) { model_->setBlock(std::move(block)); }
    const QuotasModel& model() const { return *model_; }

private:
    void render();

    std::unique_ptr<QuotasModel> model_;
    QWidget* card_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::sections::ui
