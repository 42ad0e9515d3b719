// Where a Service's traffic can go: every endpoint of the EndpointSlices labelled with its name,
// loaded once per refresh key and once more whenever the session gets a new client.
//
// Main thread only. Without a connection it claims nothing about the cluster: it says it is not
// connected, and loads as soon as the client is back.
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

class EndpointsModel {
public:
    struct Line {
        int id = 0;
        std::string addresses;
        bool ready = true;
        bool terminating = false;
        std::optional<std::string> podName;
        std::optional<std::string> podNamespace;
        std::optional<std::string> nodeName;
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct Display {
        enum class Content { error, loading, notConnected, noEndpoints, lines };
        std::string title;
        Content content = Content::loading;
        std::string text;                  // the error, "Loading…", the not-connected or no-endpoints text
        std::optional<BannerItem> banner;  // the no-endpoints or no-ready-endpoints warning
        std::vector<Line> lines;
        friend bool operator==(const Display&, const Display&) = default;
    };

    static constexpr const char* notConnectedText = "Not connected \u2014 the endpoints load once the cluster is reachable.";

    EndpointsModel(std::shared_ptr<ClusterSession> session, EndpointsBlock block);
    ~EndpointsModel();
    EndpointsModel(const EndpointsModel&) = delete;
    EndpointsModel& operator=(const EndpointsModel&) = delete;

    void setBlock(EndpointsBlock block);
    const EndpointsBlock& block() const { return block_; }
    const std::vector<Line>& lines() const { return lines_; }
    const std::optional<std::string>& error() const { return error_; }
    bool loaded() const { return loaded_; }
    const Display& display() const { return display_; }
    /// Opens the pod behind a line in the pods table.
    void open(const Line& line) const;

    /// The endpoints of a discovery.k8s.io/v1 EndpointSliceList, slice by slice, in order and not
    /// deduplicated. Throws DecodingError for a member of the wrong type.
    static std::vector<Line> flatten(const boost::json::value& sliceList);
    static Display project(const EndpointsBlock& block, const std::vector<Line>& lines,
                           const std::optional<std::string>& error, bool loaded, bool connected);

    async::Signal<void()> changed;

private:
    void follow();
    void refresh();

    std::shared_ptr<ClusterSession> session_;
    EndpointsBlock block_;
    std::vector<Line> lines_;
    std::optional<std::string> error_;
    bool loaded_ = false;
    bool connected_ = false;
    Display display_;
    boost::signals2::scoped_connection clientConnection_;
    KeyedLoad load_; // last: cancelled first
};

} // namespace dorvane::sections
