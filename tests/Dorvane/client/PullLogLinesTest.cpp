#include "Dorvane/client/PullLogLines.h"

#include "Dorvane/client/StreamDiagnostics.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <gtest/gtest.h>

using namespace dorvane::client;
using clienttest::run;
using clienttest::tokenConfig;
namespace asio = boost::asio;

namespace {

class PullLogLinesTest : public ::testing::Test {
protected:
    kubetest::TestApiServer server;
    DynamicClient client{tokenConfig(server)};
    int opens = 0;

    PullLogLines reader(std::string body, std::int64_t lineBytes = 1048576, int status = 200,
                        std::shared_ptr<StreamDiagnostics> diagnostics = nullptr)
    {
        auto fault = kubetest::Fault::withStatus(status, std::move(body));
        fault.contentType = "text/plain";
        server.setFault("/api/v1/namespaces/default/pods/web/log", fault);
        return PullLogLines(
            [this]() {
                ++opens;
                return client.openStreamingResponse("/api/v1/namespaces/default/pods/web/log", {}, "application/json");
            },
            std::move(diagnostics), lineBytes);
    }

    // Every line until the end, each failure written as "!<text>".
    static std::vector<std::string> drain(PullLogLines& lines, int calls)
    {
        auto pull = [](PullLogLines& lines, int calls) -> asio::awaitable<std::vector<std::string>> {
            std::vector<std::string> out;
            for (int i = 0; i < calls; ++i) {
                try {
                    auto line = co_await lines.nextLine();
                    out.push_back(line ? *line : "<end>");
                } catch (const std::exception& e) {
                    out.push_back(std::string("!") + e.what());
                }
            }
            co_return out;
        };
        return run(pull(lines, calls));
    }
};

} // namespace

TEST_F(PullLogLinesTest, LineRules)
{
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    };
    for (const auto& c : std::vector<Case>{
             {"a\nb\n", {"a", "b", "<end>", "<end>"}},
             {"a\r\nb", {"a\r", "b", "<end>", "<end>"}},
             {"\n\n", {"", "", "<end>", "<end>"}},
             {"", {"<end>", "<end>", "<end>", "<end>"}},
             {"x\xFF\xFEy\n", {"x\xEF\xBF\xBD\xEF\xBF\xBDy", "<end>", "<end>", "<end>"}},
         }) {
        auto lines = reader(c.body);
        EXPECT_EQ(drain(lines, 4), c.lines) << c.body;
    }
}

TEST_F(PullLogLinesTest, LongLinesFailAtTheLimitOnly)
{
    auto exact = reader(std::string(10, 'x') + "\n", 10);
    EXPECT_EQ(drain(exact, 2), (std::vector<std::string>{std::string(10, 'x'), "<end>"}));
    auto over = reader(std::string(11, 'x') + "\nnext\n", 10);
    EXPECT_EQ(drain(over, 2),
              (std::vector<std::string>{"!Stream line exceeded 10 bytes; continuity was lost.", "<end>"}));
}

TEST_F(PullLogLinesTest, FailedOpenIsReportedOnceAndNotRetried)
{
    auto lines = reader("forbidden", 1048576, 403);
    EXPECT_EQ(drain(lines, 3), (std::vector<std::string>{"!HTTP 403: forbidden", "<end>", "<end>"}));
    EXPECT_EQ(opens, 1);
}

TEST_F(PullLogLinesTest, ALongBodyComesInManyChunksAndCountsItsLines)
{
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "line " + std::to_string(i) + "\n";
    auto diagnostics = std::make_shared<StreamDiagnostics>();
    auto lines = reader(body, 1048576, 200, diagnostics);
    const auto out = drain(lines, 20001);
    EXPECT_EQ(out[0], "line 0");
    EXPECT_EQ(out[19999], "line 19999");
    EXPECT_EQ(out[20000], "<end>");
    EXPECT_EQ(diagnostics->samples().at("log-source"), (StreamDiagnostics::Sample{1, 20000, 0}));
}

TEST_F(PullLogLinesTest, BatchesHandOverWholeChunksInOrderThenTheFailure)
{
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "line " + std::to_string(i) + "\n";
    body += std::string(2000, 'x') + "\nnever\n";
    auto lines = reader(body, 1000);
    auto pull = [](PullLogLines& lines) -> asio::awaitable<std::pair<std::vector<std::string>, std::string>> {
        std::vector<std::string> all;
        std::string failure;
        int batches = 0;
        try {
            for (auto batch = co_await lines.nextLines(); !batch.empty(); batch = co_await lines.nextLines()) {
                ++batches;
                all.insert(all.end(), batch.begin(), batch.end());
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Far fewer hand-overs than lines: a chunk goes over at once.
        if (batches * 10 > int(all.size()))
            failure += " (" + std::to_string(batches) + " batches)";
        co_return std::pair(all, failure);
    };
    const auto [all, failure] = run(pull(lines));
    ASSERT_EQ(all.size(), 20000u);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(all[std::size_t(i)], "line " + std::to_string(i));
    EXPECT_EQ(failure, "Stream line exceeded 1000 bytes; continuity was lost.");
    EXPECT_TRUE(run([](PullLogLines& lines) -> asio::awaitable<bool> { co_return (co_await lines.nextLines()).empty(); }(lines)));
}
