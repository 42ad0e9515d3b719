// Draws any section model as a column of cards. The live cards (related objects, endpoints, quotas,
// usage, pressure) are kept across updates of the same kind of section, so their lists and loads
// carry on while the object is reloaded; revealed Secret values belong to the model's identity.
#pragma once

#include "Dorvane/sections/SectionModel.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::sections::ui {

class SectionsView : public QWidget {
    Q_OBJECT
public:
    explicit SectionsView(std::shared_ptr<ClusterSession> session, QWidget* parent = nullptr);
    ~SectionsView() override;

    void setModel(std::optional<SectionModel> model);
    const std::optional<SectionModel>& model() const { return model_; }
    bool isRevealed(const std::string& key) const { return revealed_.count(key) != 0; }

private:
    struct LiveCard {
        std::size_t type = 0;    // the block's alternative
        std::size_t ordinal = 0; // among blocks of that alternative
        SectionBlock block;
        QWidget* widget = nullptr;
    };

    void render();
    QWidget* reuseOrCreate(const SectionBlock& block, std::size_t ordinal, std::vector<LiveCard>& previous,
                           std::vector<LiveCard>& next);
    QWidget* createLive(const SectionBlock& block);

    std::shared_ptr<ClusterSession> session_;
    std::optional<SectionModel> model_;
    std::set<std::string> revealed_;
    std::vector<LiveCard> live_;
    std::vector<QWidget*> fixed_;
    QVBoxLayout* column_;
};

} // namespace dorvane::sections::ui
