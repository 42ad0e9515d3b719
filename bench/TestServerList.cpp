// The test API server under large-cluster load: Table LISTs of 10,000 and of 50,000 pods, a Table LIST of
// 50,000 pods in pages of 500 as clients ask for it, the time of one such page among 10,000 to 150,000
// pods, and 1,000 changes a second over 50,000 pods delivered to an open watch.
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// One keep-alive HTTPS connection with the server's token.
class Connection {
public:
    explicit Connection(const kubetest::TestApiServer& server) : stream_(context_, tls_) {
        tls_.add_certificate_authority(asio::buffer(server.credentials().caPem));
        tls_.set_verify_mode(asio::ssl::verify_peer);
        stream_.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
        stream_.handshake(asio::ssl::stream_base::client);
        token_ = server.credentials().token;
    }

    void send(const std::string& target, const std::string& accept) {
        http::request<http::empty_body> request{http::verb::get, target, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::accept, accept);
        request.set(http::field::authorization, "Bearer " + token_);
        http::write(stream_, request);
    }

    std::string get(const std::string& target, const std::string& accept) {
        send(target, accept);
        http::response_parser<http::string_body> parser;
        parser.body_limit(1024 * 1024 * 1024);
        http::read(stream_, buffer_, parser);
        return parser.release().body();
    }

    // Reads the raw watch body and counts event lines: each ends in "}\n", which neither the
    // head nor the chunk framing does.
    std::size_t readLines(std::size_t wanted) {
        std::size_t lines = 0;
        char data[65536];
        while (lines < wanted) {
            std::size_t n = stream_.read_some(asio::buffer(data));
            for (std::size_t i = 0; i < n; ++i) {
                if (data[i] == '\n' && previous_ == '}') ++lines;
                previous_ = data[i];
            }
        }
        return lines;
    }

private:
    asio::io_context context_;
    asio::ssl::context tls_{asio::ssl::context::tls_client};
    asio::ssl::stream<asio::ip::tcp::socket> stream_;
    boost::beast::flat_buffer buffer_;
    std::string token_;
    char previous_ = 0;
};

// A continue token is base64, whose '+', '/' and '=' must be escaped in a query.
std::string queryEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
            out += c;
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        out += escaped;
    }
    return out;
}

const std::string tableAccept = "application/json;as=Table;v=v1;g=meta.k8s.io,application/json";

// One unpaged Table LIST of every pod, as `kubectl get pods -A` asks for it.
void TableListOfPods(benchmark::State& state) {
    kubetest::TestApiServer server({0, 2, "pods:" + std::to_string(state.range(0))});
    Connection connection(server);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = connection.get("/api/v1/pods?includeObject=Metadata", tableAccept);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    // The server's own time for the last list, apart from the client's reading: to the body made, and
    // to its last byte written (which waits on the client's reading once the socket's buffer is full).
    const auto served = server.lastAnswerTime();
    state.counters["server_built_ms"] = std::chrono::duration<double, std::milli>(served.built).count();
    state.counters["server_written_ms"] = std::chrono::duration<double, std::milli>(served.written).count();
    auto table = boost::json::parse(connection.get("/api/v1/pods", tableAccept)).as_object();
    state.counters["rows"] = static_cast<double>(table.at("rows").as_array().size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TableListOfPods)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pages through 50,000 pods 500 at a time by continue token, as a client's first list does; the time
// is the whole list, all 100 pages.
void PagedTableListOf50000Pods(benchmark::State& state) {
    kubetest::TestApiServer server({0, 2, "pods:50000"});
    Connection connection(server);
    std::size_t rows = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        rows = 0;
        pages = 0;
        std::string token;
        do {
            std::string target = "/api/v1/pods?includeObject=Metadata&limit=500";
            if (!token.empty()) target += "&continue=" + queryEscaped(token);
            auto page = boost::json::parse(connection.get(target, tableAccept)).as_object();
            rows += page.at("rows").as_array().size();
            ++pages;
            const auto* next = page.at("metadata").as_object().if_contains("continue");
            token = next ? std::string(next->as_string()) : std::string();
        } while (!token.empty());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(PagedTableListOf50000Pods)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pages through n pods 500 at a time, as a client's first list does, and reports the time of one page:
// a page costs its own size, so the time per page stays flat from 10,000 to 150,000 pods.
void PageOf500AmongPods(benchmark::State& state) {
    kubetest::TestApiServer server({0, 2, "pods:" + std::to_string(state.range(0))});
    Connection connection(server);
    std::size_t pages = 0;
    std::chrono::nanoseconds built{0};
    std::chrono::nanoseconds whole{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string token;
        do {
            std::string target = "/api/v1/pods?includeObject=Metadata&limit=500";
            if (!token.empty()) target += "&continue=" + queryEscaped(token);
            auto page = boost::json::parse(connection.get(target, tableAccept)).as_object();
            built += server.lastAnswerTime().built;
            ++pages;
            const auto* next = page.at("metadata").as_object().if_contains("continue");
            token = next ? std::string(next->as_string()) : std::string();
        } while (!token.empty());
        whole += std::chrono::steady_clock::now() - start;
    }
    // Time per page, whole (the client's reading and parsing too) and the server's part: to the body made.
    state.counters["page_ms"] = std::chrono::duration<double, std::milli>(whole).count() / static_cast<double>(pages);
    state.counters["server_page_ms"] = std::chrono::duration<double, std::milli>(built).count() / static_cast<double>(pages);
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}
BENCHMARK(PageOf500AmongPods)->Arg(10000)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration makes 1,000 changes among 50,000 pods and waits until an open Table watch has
// carried all of them: a time under a second per iteration means the server keeps up with 1,000
// changes a second.
void ThousandChangesOver50000Pods(benchmark::State& state) {
    kubetest::TestApiServer server({0, 2, "pods:50000"});
    auto pods = server.objects({"", "pods"});
    Connection watch(server);
    watch.send("/api/v1/pods?watch=1&includeObject=Metadata&resourceVersion=" + std::to_string(server.resourceVersion()),
               tableAccept);
    std::size_t next = 0;
    std::size_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const auto& pod = pods[next++ % pods.size()];
            kubetest::ObjectKey key{{"", "pods"},
                                    std::string(pod.at("metadata").at("namespace").as_string()),
                                    std::string(pod.at("metadata").at("name").as_string())};
            ++counter;
            server.modify(key, [&](boost::json::object& object) {
                object["metadata"].as_object()["annotations"] = boost::json::object{{"bench", std::to_string(counter)}};
            });
        }
        watch.readLines(1000);
    }
    state.counters["changes/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ThousandChangesOver50000Pods)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
