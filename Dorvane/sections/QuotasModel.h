// The resource quotas of one namespace: one GET per refresh key (and again after a reconnect),
// shown as one block per quota with "<used> / <hard>" per resource.
//
// Main thread only. While nothing is to be shown (not loaded yet, or no quota) the card takes no
// room; a failed load shows its error in place of the quotas.
#pragma once

#include "Dorvane/sections/KeyedLoad.h"
#include "Dorvane/sections/SectionModel.h"
#include "Platform/async/Signal.h"

#include <boost/json/value.hpp>
#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::sections {

class QuotasModel {
public:
    struct Quota {
        std::optional<std::string> name;
        std::vector<KeyValueItem> rows; // by resource name in byte order
        friend bool operator==(const Quota&, const Quota&) = default;
    };

    QuotasModel(std::shared_ptr<ClusterSession> session, QuotasBlock block);
    ~QuotasModel();
    QuotasModel(const QuotasModel&) = delete;
    QuotasModel& operator=(const QuotasModel&) = delete;

    void setBlock(QuotasBlock block);
    const QuotasBlock& block() const { return block_; }
    const std::vector<Quota>& quotas() const { return quotas_; }
    const std::optional<std::string>& error() const { return error_; }
    bool loaded() const { return loaded_; }
    /// The card is drawn only with an error, or with quotas once loaded.
    bool visible() const { return error_ || (loaded_ && !quotas_.empty()); }
    /// The card's content: the error line, or each quota's name and rows.
    SectionCard card() const;

    /// The items of a core/v1 ResourceQuotaList, in the server's order. Throws DecodingError.
    static std::vector<Quota> decode(const boost::json::value& quotaList);

    async::Signal<void()> changed;

private:
    void follow();

    std::shared_ptr<ClusterSession> session_;
    QuotasBlock block_;
    std::vector<Quota> quotas_;
    std::optional<std::string> error_;
    bool loaded_ = false;
    boost::signals2::scoped_connection clientConnection_;
    KeyedLoad load_; // last: cancelled first
};

} // namespace dorvane::sections
