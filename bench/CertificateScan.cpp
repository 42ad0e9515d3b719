// A certificate inventory scan of a large cluster: 2,000 TLS Secrets, 200 validating webhook
// configurations with CA bundles (half injected from a Certificate), 2,000 Certificates and 10,000
// pods, 2,000 of them mounting a Secret, served by a test API server in a child process so that the
// heap and the CPU time counted are the client's alone. Reports the scan end to end (the fetches,
// the records built off the main thread), the main thread's share of it (CPU time of the thread
// that runs the main loop: the hops between the fetches and the build), and the client's peak heap
// while a scan runs, sampled in a scan of its own (the sampler slows what it samples).
#include "Dorvane/certificates/InventoryScan.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/kube/Base64.h"
#include "bench/CpuTime.h"
#include "bench/ServerProcess.h"
#include "tests/Platform/x509/TestCertificates.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using dorvane::x509::testing::TestCertificate;
using namespace std::chrono_literals;

constexpr int secretCount = 2000;
constexpr int webhookCount = 200;

std::string b64(const std::string& text) { return dorvane::kube::encodeBase64(text); }

// Seeds the cluster into the child's server.
class ScanCluster {
public:
    explicit ScanCluster(kubetest::TestApiServer& server) : server(server)
    {
        const auto ca = TestCertificate::make({.commonName = "Bench CA", .isAuthority = true});
        for (int i = 0; i < secretCount; ++i) {
            const auto ns = "team-" + std::to_string(i % 20);
            const auto name = "svc-" + std::to_string(i) + "-tls";
            const auto leaf = TestCertificate::make({.commonName = name,
                                                     .dnsNames = {name + "." + ns + ".svc"},
                                                     .notAfterOffset = std::chrono::hours(24 * (1 + i % 120)),
                                                     .serial = i + 2},
                                                    &ca);
            server.seed(boost::json::object{
                {"apiVersion", "v1"},
                {"kind", "Secret"},
                {"type", "kubernetes.io/tls"},
                {"metadata", {{"namespace", ns}, {"name", name}}},
                {"data", {{"tls.crt", b64(leaf.certPem() + ca.certPem())}, {"tls.key", b64(leaf.keyPem())}}}});
        }
        for (int i = 0; i < webhookCount; ++i) {
            boost::json::object meta{{"name", "hook-" + std::to_string(i)}};
            if (i % 2 == 0)
                meta["annotations"] = boost::json::object{
                    {"cert-manager.io/inject-ca-from", "team-" + std::to_string(i % 20) + "/svc-" + std::to_string(i)}};
            server.seed(boost::json::object{
                {"apiVersion", "admissionregistration.k8s.io/v1"},
                {"kind", "ValidatingWebhookConfiguration"},
                {"metadata", meta},
                {"webhooks", boost::json::array{boost::json::object{
                                 {"name", "validate.example.com"},
                                 {"clientConfig",
                                  {{"caBundle", b64(ca.certPem())},
                                   {"service", {{"namespace", "team-0"}, {"name", "svc-0"}, {"port", 443}}}}}}}}});
        }
        seedCertificates();
    }

private:
    kubetest::TestApiServer& server;

    void seedCertificates()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
            "metadata":{"name":"certificates.cert-manager.io"},
            "spec":{"group":"cert-manager.io","scope":"Namespaced",
              "names":{"plural":"certificates","singular":"certificate","kind":"Certificate"},
              "versions":[{"name":"v1","served":true,"storage":true,
                "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})")
                        .as_object());
        for (int i = 0; i < secretCount; ++i)
            server.seed(boost::json::object{
                {"apiVersion", "cert-manager.io/v1"},
                {"kind", "Certificate"},
                {"metadata", {{"namespace", "team-" + std::to_string(i % 20)}, {"name", "svc-" + std::to_string(i)}}},
                {"spec", {{"secretName", "svc-" + std::to_string(i) + "-tls"}, {"issuerRef", {{"name", "bench"}}}}},
                {"status", {{"conditions", boost::json::array{boost::json::object{{"type", "Ready"}, {"status", "True"}}}}}}});
        // 2,000 of the pods mount a Secret of their namespace.
        std::size_t mounted = 0;
        for (auto pod : server.objects({"", "pods"})) {
            if (mounted == 2000)
                break;
            auto& metadata = pod["metadata"].as_object();
            const std::string ns(metadata["namespace"].as_string());
            const auto secret = "svc-" + std::to_string(mounted * 20 % secretCount + std::stoi(ns.substr(5))) + "-tls";
            auto& spec = pod["spec"].as_object();
            spec["volumes"] = boost::json::array{boost::json::object{{"name", "tls"}, {"secret", {{"secretName", secret}}}}};
            spec["containers"].as_array()[0].as_object()["volumeMounts"] =
                boost::json::array{boost::json::object{{"name", "tls"}, {"mountPath", "/tls"}}};
            server.seed(std::move(pod));
            ++mounted;
        }
    }
};

// The largest heap in use seen while it lives, sampled every half millisecond.
class PeakHeap {
public:
    PeakHeap() : base_(inUse()), peak_(base_)
    {
        sampler_ = std::thread([this] {
            while (!done_) {
                peak_ = std::max(peak_.load(), inUse());
                std::this_thread::sleep_for(500us);
            }
        });
    }
    ~PeakHeap()
    {
        done_ = true;
        sampler_.join();
    }
    std::size_t above() const { return std::max(peak_.load(), inUse()) - base_; }

private:
    static std::size_t inUse() { return ::mallinfo2().uordblks; }
    std::size_t base_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> done_{false};
    std::thread sampler_;
};

// The client of the seeded server, and one scan through it at a time.
class ScanClient {
public:
    ScanClient()
        : server_({.scenario = "pods:10000", .prepare = [](kubetest::TestApiServer& seeded) { ScanCluster{seeded}; }})
    {
        config_.server = server_.url;
        config_.certificateAuthorityPem = server_.caPem;
        config_.authentication = dorvane::kube::auth::Bearer{server_.token};
    }

    struct Scanned {
        double mainThreadSeconds = 0;
        std::size_t peakHeapBytes = 0; // when sampled
        std::size_t records = 0;
    };

    // One scan on a main loop of its own, with the heap sampled while it runs when `sampleHeap` is
    // set: the sampler locks every arena twice a millisecond, so the timed scans run without it.
    Scanned scan(bool sampleHeap)
    {
        boost::asio::io_context io;
        dorvane::async::ScopedMainExecutor main{io.get_executor()};
        dorvane::client::DynamicClient client(config_, dorvane::client::TransportLimits::standard());
        std::optional<PeakHeap> heap;
        if (sampleHeap)
            heap.emplace();
        Scanned result;
        const double cpuBefore = benchsupport::threadSeconds();
        std::optional<dorvane::certificates::InventoryScan> scanned;
        boost::asio::co_spawn(io, dorvane::certificates::InventoryScan::run(client, {}, {}),
                              [&](std::exception_ptr, dorvane::certificates::InventoryScan scan) {
                                  scanned = std::move(scan);
                              });
        io.run();
        result.mainThreadSeconds = benchsupport::threadSeconds() - cpuBefore;
        if (heap)
            result.peakHeapBytes = heap->above();
        result.records = scanned ? scanned->records.size() : 0;
        scanned.reset();
        client.shutdown();
        io.restart();
        io.run_for(50ms);
        return result;
    }

private:
    // Made with the benchmark rather than as a static, so it ends before the process's own statics do.
    benchsupport::ServerProcess server_;
    dorvane::kube::ClientConfiguration config_;
};

constexpr std::size_t everyCertificate = secretCount + webhookCount;

// The scan end to end and the main thread's CPU time in it; then, untimed, the client's peak heap
// in one more scan, above what it held before, and that per record.
void BM_CertificateScan(benchmark::State& state)
{
    ScanClient client;
    double mainThread = 0;
    for (auto _ : state) {
        const auto scanned = client.scan(false);
        if (scanned.records < everyCertificate) {
            state.SkipWithError("the scan did not find every certificate");
            return;
        }
        mainThread += scanned.mainThreadSeconds;
    }
    const auto sampled = client.scan(true);
    state.counters["main_thread_ms"] = benchmark::Counter(mainThread * 1e3 / double(state.iterations()));
    state.counters["records"] = benchmark::Counter(double(sampled.records));
    state.counters["peak_heap_MiB"] = benchmark::Counter(double(sampled.peakHeapBytes) / (1024.0 * 1024.0));
    state.counters["heap_per_record_KiB"] =
        benchmark::Counter(sampled.records ? double(sampled.peakHeapBytes) / 1024.0 / double(sampled.records) : 0);
}
BENCHMARK(BM_CertificateScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
