/*
 * Pins down which changes to a resource table make it project its rows again, and what the request
 * then carries. The fixture puts one table state into a chosen resource and sort, and the
 * reprojection object built over that state is told of a change through after. It answers with a
 * request, or with nothing when the change cannot alter what the current sort reads. The state is
 * consulted at the time of the call, so a test sets the sort before it asks.
 */
#include "Dorvane/tables/ResourceTableReprojection.h"

#include "tests/Dorvane/tables/TableTestSupport.h"

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using namespace testing;
using Change = ResourceTableReprojection::Change;
using Samples = ResourceTableReprojection::Samples;
using Request = ResourceTableReprojection::Request;
using Semantic = CellComparator::Semantic;

client::ResourceKind coreKind(std::string resource)
{
    client::ResourceKind kind;
    kind.version = "v1";
    kind.resource = std::move(resource);
    return kind;
}

class ResourceTableReprojectionTest : public ::testing::Test {
protected:
    // A table of `resource` sorted first by `semantic`, with the metric columns on.
    void show(const std::string& resource, Semantic semantic)
    {
        // The kind goes in before the sort, because setting the inputs of another kind brings in
        // that kind's own stored sort and would replace one set earlier.
        state.setInputs({"prod", coreKind(resource), "shop", {column("Name", "string", 0, "name")}, true, false});
        state.setMetricsSwitch(true);
        state.setSortOrder({{0, semantic, CellComparator::Order::forward}});
    }

    // Declared in order of dependence: the state works on these defaults and the reprojection on
    // the state, so destruction runs the other way round.
    TemporaryDefaults temporary;
    ResourceTableState state{*temporary.defaults, nullptr};
    ResourceTableReprojection reprojection{state};
};

TEST_F(ResourceTableReprojectionTest, NewSamplesProjectOnlyForAMetricSortThatReadsThem)
{
    const struct {
        std::string resource;
        Semantic sort;
        Change change;
        std::optional<Samples> projectsWith; // none: no projection
    } cases[] = {
        {"pods", Semantic::metricCPU, Change::podSamples, Samples::pods},
        {"pods", Semantic::metricMemory, Change::podSamples, Samples::pods},
        {"pods", Semantic::metricCPU, Change::nodeSamples, std::nullopt},
        {"pods", Semantic::rowName, Change::podSamples, std::nullopt},
        {"nodes", Semantic::metricMemory, Change::nodeSamples, Samples::nodes},
        {"nodes", Semantic::metricMemory, Change::podSamples, std::nullopt},
        {"nodes", Semantic::rowName, Change::nodeSamples, std::nullopt},
        // Every other change projects, with the samples only a metric sort reads.
        {"pods", Semantic::rowName, Change::tableState, Samples::none},
        {"pods", Semantic::metricCPU, Change::watcherStore, Samples::pods},
        {"nodes", Semantic::rowName, Change::watcherStore, Samples::none},
        {"services", Semantic::rowName, Change::tableState, Samples::none},
    };
    for (const auto& c : cases) {
        show(c.resource, c.sort);
        const std::optional<Request> request = reprojection.after(c.change);
        // Keeps a missing request apart from a request with Samples::none, which both mean "no
        // samples" but differ in whether rows are projected.
        const std::optional<Samples> projectedWith = request ? std::optional(request->samples) : std::nullopt;
        EXPECT_EQ(projectedWith, c.projectsWith) << c.resource << " " << static_cast<int>(c.change);
    }
}

TEST_F(ResourceTableReprojectionTest, EachNewWatcherIsAnotherSourceForEveryLaterProjection)
{
    show("pods", Semantic::rowName);
    // The arrow needs a request to be present; a tableState change yields one even under a name
    // sort.
    const std::uint64_t first = reprojection.after(Change::tableState)->watcherSerial;
    reprojection.watcherReplaced();
    // The table reads the new watcher's inputs, which projects, before it asks for its rows.
    const std::uint64_t second = reprojection.after(Change::tableState)->watcherSerial;
    EXPECT_NE(second, first);
    // Without a replacement in between the serial stays put, so later requests still name the same
    // source.
    EXPECT_EQ(reprojection.after(Change::watcher)->watcherSerial, second);
    EXPECT_EQ(reprojection.after(Change::watcherStore)->watcherSerial, second);
    reprojection.watcherReplaced();
    EXPECT_NE(reprojection.after(Change::watcherStore)->watcherSerial, second);
}

} // namespace
} // namespace dorvane::tables
