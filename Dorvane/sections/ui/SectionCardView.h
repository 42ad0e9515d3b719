// One card of a section model drawn with the shared components: chips, counters, key-value rows,
// links, banners, notes, ingress paths and the Secret and ConfigMap key entries.
#pragma once

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/sections/SectionModel.h"

#include <functional>
#include <string>

namespace dorvane::sections::ui {

class SectionCardView : public components::ui::ContentCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const OpenObjectTarget&)> open;
        std::function<bool(const std::string& key)> isRevealed; // Secret keys; none revealed without it
        std::function<void(const std::string& key)> toggleReveal;
    };

    SectionCardView(const SectionCard& card, Actions actions, QWidget* parent = nullptr);

private:
    QWidget* itemWidget(const CardItem& item);
    QWidget* linkList(const LinkListItem& item);
    QWidget* serviceLink(const SectionLink& link);
    QWidget* secretKey(const SecretKeyItem& item);
    QWidget* configMapKey(const ConfigMapKeyItem& item);

    Actions actions_;
};

} // namespace dorvane::sections::ui
