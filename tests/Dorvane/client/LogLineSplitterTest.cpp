#include "Dorvane/client/LogLineSplitter.h"

#include <gtest/gtest.h>

#include <exception>

using dorvane::client::LogLineSplitter;

namespace {

// Feeds the chunks in order as a reader does (the rest of a chunk again after a short take), then
// ends the body; a failure is written as "!<text>" and ends the feeding.
std::vector<std::string> split(const std::vector<std::string>& chunks, std::int64_t limit)
{
    LogLineSplitter splitter(limit);
    std::vector<std::string> out;
    try {
        for (const auto& chunk : chunks) {
            std::size_t offset = 0;
            while (offset < chunk.size())
                offset += splitter.feed(std::string_view(chunk).substr(offset), out);
        }
        if (auto last = splitter.finish())
            out.push_back(*last);
    } catch (const std::exception& e) {
        out.push_back(std::string("!") + e.what());
    }
    return out;
}

const std::string tooLong4 = "!Stream line exceeded 4 bytes; continuity was lost.";

} // namespace

TEST(LogLineSplitter, LinesAcrossChunksDecodingAndTheLimit)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::int64_t limit;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a line split over three chunks", {"ab", "c", "d\ne", "f\n"}, 100, {"abcd", "ef"}},
        {"a character split between chunks", {"caf\xC3", "\xA9\n\xE2\x82", "\xAC\n"}, 100, {"caf\xC3\xA9", "\xE2\x82\xAC"}},
        {"invalid bytes replaced", {"a\xFF", "b\n\xC3\n"}, 100, {"a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD"}},
        {"CR kept, empty lines kept", {"x\r\n\n", "\n"}, 100, {"x\r", "", ""}},
        {"a last line without LF", {"a\nb"}, 100, {"a", "b"}},
        {"no bytes after the last LF", {"a\n"}, 100, {"a"}},
        {"exactly the limit across chunks", {"ab", "cd\n"}, 4, {"abcd"}},
        {"one over the limit across chunks", {"ab", "cde\n"}, 4, {tooLong4}},
        {"lines before a long one come first", {"ok\ntoolong\nnext\n"}, 4, {"ok", tooLong4}},
        {"a long unfinished rest after lines", {"ok\nabcde"}, 4, {"ok", tooLong4}},
        {"a long last line without LF", {"abc", "de"}, 4, {tooLong4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.chunks, c.limit), c.lines) << c.name;
}

TEST(LogLineSplitter, EveryCutOfABodyGivesTheSameLines)
{
    const std::string body = "first \xC3\xA9t\xC3\xA9\r\nsecond \xF0\x9F\x99\x82 line\n\nlast \xFF";
    const auto whole = split({body}, 100);
    ASSERT_EQ(whole, (std::vector<std::string>{"first \xC3\xA9t\xC3\xA9\r", "second \xF0\x9F\x99\x82 line", "",
                                               "last \xEF\xBF\xBD"}));
    for (std::size_t cut = 0; cut <= body.size(); ++cut)
        for (std::size_t second = cut; second <= body.size(); ++second)
            EXPECT_EQ(split({body.substr(0, cut), body.substr(cut, second - cut), body.substr(second)}, 100), whole)
                << cut << "/" << second;
}
