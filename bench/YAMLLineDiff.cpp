// The line diff of the YAML conflict view: two 2,000-line texts (the largest pair that still gets the
// exact diff; goal: under 50 ms) and a 10,000-line manifest against an edited copy (paired by
// position). Memory: the peak resident growth of the first run, and the heap the rows keep.
#include "Dorvane/yaml/DetailDiffLine.h"
#include "Dorvane/yaml/YAMLDiff.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <string>

using dorvane::editing::DetailDiffLine;
using dorvane::editing::YAMLDiff;

namespace {

// A manifest-like text: nested keys, list items, a few repeated lines as real YAML has.
std::string manifest(std::size_t lines, std::size_t seed)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0: text += "- name: container-" + std::to_string(i) + "\n"; break;
        case 1: text += "  image: registry.example.com/app:" + std::to_string(i % 7) + "\n"; break;
        case 2: text += "  resources: {}\n"; break;
        case 3: text += "  env:\n"; break;
        default: text += "  - {name: VALUE_" + std::to_string(i) + ", value: '" + std::to_string(i * seed) + "'}\n";
        }
    }
    return text;
}

// The server's text with every 40th line edited and, when asked, a block of 12 lines added in the
// middle.
std::string edited(const std::string& base, bool addBlock)
{
    std::string out;
    std::size_t line = 0;
    std::size_t start = 0;
    const std::size_t total = YAMLDiff::lines(base).size();
    while (start < base.size()) {
        std::size_t end = base.find('\n', start);
        if (end == std::string::npos)
            end = base.size();
        std::string text = base.substr(start, end - start);
        if (line % 40 == 7)
            text += " # edited";
        out += text + "\n";
        if (addBlock && line == total / 2)
            for (int i = 0; i < 12; ++i)
                out += "  - {name: ADDED_" + std::to_string(i) + ", value: x}\n";
        start = end + 1;
        ++line;
    }
    return out;
}

long maxResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The library runs each benchmark function several times; only its first run sees the peak grow.
void runDiff(benchmark::State& state, std::size_t lines, bool addBlock, double& peakGrowthMiB)
{
    const std::string server = manifest(lines, 3);
    const std::string draft = edited(server, addBlock);
    const long residentBefore = maxResidentKiB();
    const std::size_t heapBefore = mallinfo2().uordblks;
    std::size_t rows = 0;
    std::size_t heapKept = 0;
    bool first = true;
    for (auto _ : state) {
        auto numbered = DetailDiffLine::numbered(YAMLDiff::rows(server, draft));
        rows = numbered.size();
        if (first) {
            heapKept = mallinfo2().uordblks - heapBefore;
            first = false;
        }
        benchmark::DoNotOptimize(numbered);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["exact"] = YAMLDiff::lines(server).size() * YAMLDiff::lines(draft).size() <= YAMLDiff::exactDiffLimit;
    if (peakGrowthMiB < 0)
        peakGrowthMiB = static_cast<double>(maxResidentKiB() - residentBefore) / 1024.0;
    state.counters["peak_rss_growth_MiB"] = peakGrowthMiB;
    state.counters["rows_heap_MiB"] = static_cast<double>(heapKept) / (1024.0 * 1024.0);
}

// 1,999 lines and the final line feed: 2,000 lines on either side, the exact method's largest case.
void BM_Diff2000x2000(benchmark::State& state)
{
    static double peak = -1;
    runDiff(state, 1999, false, peak);
}

void BM_Diff10000LineManifest(benchmark::State& state)
{
    static double peak = -1;
    runDiff(state, 10000, true, peak);
}

} // namespace

BENCHMARK(BM_Diff2000x2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diff10000LineManifest)->Unit(benchmark::kMillisecond);
