#include "Dorvane/yaml/YAMLDiff.h"

#include "Dorvane/components/LocalizedTextOrder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace dorvane::editing {
namespace {

enum class Op { equal, removed, added };

struct Step {
    std::string_view line;
    Op op;
};

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Each line becomes the number of its canonical form, so that the table compares integers.
struct NumberedLines {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
};

NumberedLines numberLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    std::unordered_map<std::string, std::uint32_t> numbers;
    numbers.reserve(a.size() + b.size());
    auto numberOf = [&](std::string_view line) {
        // ASCII is its own canonical form; only other lines pay for the normaliser.
        std::string key = isAscii(line) ? std::string(line) : components::canonicalText(line);
        return numbers.try_emplace(std::move(key), static_cast<std::uint32_t>(numbers.size())).first->second;
    };
    NumberedLines out;
    out.first.reserve(a.size());
    out.second.reserve(b.size());
    for (std::string_view line : a)
        out.first.push_back(numberOf(line));
    for (std::string_view line : b)
        out.second.push_back(numberOf(line));
    return out;
}

std::vector<Step> editScript(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    const std::size_t m = a.size();
    const std::size_t n = b.size();
    const NumberedLines numbered = numberLines(a, b);
    const auto& x = numbered.first;
    const auto& y = numbered.second;
    // L[i][j]: the longest common subsequence of a[i...] and b[j...], row-major with n + 1 columns.
    const std::size_t width = n + 1;
    std::vector<std::uint32_t> table((m + 1) * width, 0);
    for (std::size_t i = m; i-- > 0;) {
        std::uint32_t* row = &table[i * width];
        const std::uint32_t* below = row + width;
        for (std::size_t j = n; j-- > 0;)
            row[j] = x[i] == y[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }
    std::vector<Step> steps;
    steps.reserve(m + n);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < m && j < n) {
        if (x[i] == y[j]) {
            steps.push_back({a[i], Op::equal});
            ++i;
            ++j;
        } else if (table[(i + 1) * width + j] < table[i * width + j + 1]) {
            steps.push_back({b[j], Op::added});
            ++j;
        } else {
            steps.push_back({a[i], Op::removed});
            ++i;
        }
    }
    for (; i < m; ++i)
        steps.push_back({a[i], Op::removed});
    for (; j < n; ++j)
        steps.push_back({b[j], Op::added});
    return steps;
}

std::vector<YAMLDiff::Row> rowsFromScript(const std::vector<Step>& steps)
{
    using Change = YAMLDiff::Change;
    std::vector<YAMLDiff::Row> rows;
    rows.reserve(steps.size());
    auto add = [&rows](std::optional<std::string> left, std::optional<std::string> right, Change change) {
        rows.push_back({rows.size(), std::move(left), std::move(right), change});
    };
    std::size_t k = 0;
    while (k < steps.size()) {
        const Step& step = steps[k];
        if (step.op == Op::equal) {
            add(std::string(step.line), std::string(step.line), Change::equal);
            ++k;
            continue;
        }
        if (step.op == Op::added) {
            add(std::nullopt, std::string(step.line), Change::added);
            ++k;
            continue;
        }
        const std::size_t removedBegin = k;
        while (k < steps.size() && steps[k].op == Op::removed)
            ++k;
        const std::size_t addedBegin = k;
        while (k < steps.size() && steps[k].op == Op::added)
            ++k;
        const std::size_t removedCount = addedBegin - removedBegin;
        const std::size_t addedCount = k - addedBegin;
        const std::size_t paired = std::min(removedCount, addedCount);
        for (std::size_t p = 0; p < paired; ++p)
            add(std::string(steps[removedBegin + p].line), std::string(steps[addedBegin + p].line), Change::changed);
        for (std::size_t p = paired; p < removedCount; ++p)
            add(std::string(steps[removedBegin + p].line), std::nullopt, Change::removed);
        for (std::size_t p = paired; p < addedCount; ++p)
            add(std::nullopt, std::string(steps[addedBegin + p].line), Change::added);
    }
    return rows;
}

std::vector<YAMLDiff::Row> rowsByPosition(const std::vector<std::string_view>& a,
                                          const std::vector<std::string_view>& b)
{
    std::vector<YAMLDiff::Row> rows;
    const std::size_t count = std::max(a.size(), b.size());
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        YAMLDiff::Row row;
        row.id = i;
        if (i < a.size())
            row.left = std::string(a[i]);
        if (i < b.size())
            row.right = std::string(b[i]);
        if (row.left && row.right) {
            const bool same = *row.left == *row.right ||
                              components::canonicalText(*row.left) == components::canonicalText(*row.right);
            row.change = same ? YAMLDiff::Change::equal : YAMLDiff::Change::changed;
        } else {
            row.change = row.left ? YAMLDiff::Change::removed : YAMLDiff::Change::added;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<std::string_view> YAMLDiff::lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<YAMLDiff::Row> YAMLDiff::rows(std::string_view from, std::string_view to)
{
    const auto a = lines(from);
    const auto b = lines(to);
    // Both counts are at least 1; compare without overflow.
    if (a.size() > exactDiffLimit / b.size())
        return rowsByPosition(a, b);
    return rowsFromScript(editScript(a, b));
}

} // namespace dorvane::editing
