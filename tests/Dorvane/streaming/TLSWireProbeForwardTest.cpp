/*
 * Captures a pod's certificate chain through a port-forward and checks which error comes out when
 * that fails. Each fixture test sets up what the pod port does, then runs the capture to its end
 * on the test's main loop. A failure reported by the forward takes the place of the probe's own
 * error, which shows only when the forward itself worked. The last test feeds the collector of
 * those failures by hand, without a server.
 */
#include "Dorvane/streaming/TLSWireProbe.h"

#include "Dorvane/streaming/PortForwardResolve.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/streaming/PortForwardTestSupport.h"
#include "tests/Platform/x509/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dorvane::streaming;
using namespace pftest;
using dorvane::x509::testing::TestCertificate;
using ProbeError = TLSWireProbe::ProbeError;

namespace {

class TLSWireProbeForwardTest : public testing::Test {
protected:
    TLSWireProbeForwardTest() { server.seed(runningPod("default", "web-0")); }
    ~TLSWireProbeForwardTest() override
    {
        // Lets work still queued on the loop run for a moment before the client shuts down.
        loop.runFor(std::chrono::milliseconds(20));
        client.shutdown();
    }

    // loop.await rethrows the task's error, which is how a ProbeError reaches failure().
    TLSWireProbe::Captured capture(PortForwardSession::Resolve resolve)
    {
        return loop.await(TLSWireProbe::captureThroughForward(clienttest::tokenConfig(server), std::move(resolve),
                                                              std::string("web.default.svc")));
    }

    // The description of the probe's error.
    std::string failure(PortForwardSession::Resolve resolve)
    {
        try {
            capture(std::move(resolve));
        } catch (const ProbeError& error) {
            return error.description();
        }
        // A capture that succeeds gives this text, so the comparison fails with a readable
        // message.
        return "no error";
    }

    kubetest::TestApiServer server;
    MainLoop loop;
    dorvane::client::DynamicClient client{clienttest::tokenConfig(server)};
};

TEST_F(TLSWireProbeForwardTest, CapturesThePodsChainThroughAForward)
{
    const auto root = TestCertificate::make({.commonName = "Cluster Root", .isAuthority = true, .serial = 1});
    // Signed by the root, which is passed as the issuer.
    const auto leaf = TestCertificate::make({.commonName = "web.default.svc", .dnsNames = {"web.default.svc"}, .serial = 2},
                                            &root);
    // The leaf comes first in the PEM text, and the key is the leaf's; the server presents both
    // certificates in this order.
    server.setPortBackend("default", "web-0", 8443,
                          kubetest::PortBackend::tls(leaf.certPem() + root.certPem(), leaf.keyPem()));
    const auto captured = capture(PortForwardResolve::fixed({"default", "web-0", 8443}));
    // Stops the test on a wrong length, since the lines below index both entries.
    ASSERT_EQ(captured.chain.size(), 2u);
    EXPECT_EQ(captured.chain[0].der(), leaf.der());
    EXPECT_EQ(captured.chain[1].subjectCommonName(), "Cluster Root");
}

TEST_F(TLSWireProbeForwardTest, FailedBackendConnectionNamesTheForwardsFailure)
{
    // Nothing listens on the pod port: the server says so on the error channel.
    EXPECT_THAT(failure(PortForwardResolve::fixed({"default", "web-0", 8443})),
                testing::StartsWith("The forward's backend connection failed: error forwarding port 8443 to pod web-0, "));
}

TEST_F(TLSWireProbeForwardTest, StatusMessageOfADeclinedStreamIsShown)
{
    // Only web-0 was seeded, so the server declines the stream; the expected text is the bare
    // message, not the whole status object.
    EXPECT_EQ(failure(PortForwardResolve::fixed({"default", "gone", 8443})),
              "The forward's backend connection failed: pods \"gone\" not found");
}

TEST_F(TLSWireProbeForwardTest, ServiceWithoutEndpointsIsTheReason)
{
    // No slice exists for "web", so resolving fails before any pod is chosen. The resolver's
    // sentence still arrives as a failure of the forward.
    EXPECT_EQ(failure(PortForwardResolve::service(client, "default", "web", "https", 443)),
              "The forward's backend connection failed: Service web has no endpoints \u2014 nothing is selected by it "
              "yet.");
}

TEST_F(TLSWireProbeForwardTest, BackendThatDoesNotSpeakTlsKeepsTheProbesError)
{
    // An echo answers the client's hello with itself.
    server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
    const auto text = failure(PortForwardResolve::fixed({"default", "web-0", 8080}));
    // The forward itself worked, so the probe's own error stands.
    EXPECT_THAT(text, testing::StartsWith("The TLS handshake failed"));
}

TEST(TLSWireProbeCollector, KeepsEveryFailedConnectionsMessage)
{
    MainLoop loop;
    auto stream = std::make_shared<PortForwardEventStream>();
    auto session = std::make_shared<PortForwardSession>(1, stream, [] {});
    auto failures = std::make_shared<TLSWireProbe::ConnectionFailures>();
    // Everything is pushed before the collector starts, so the stream has to hold it. The other
    // events between the two failures must neither end the collection nor clear what it has.
    stream->push(PortForwardEvents::ConnectionOpened{});
    stream->push(PortForwardEvents::ConnectionFailed{"first"});
    stream->push(PortForwardEvents::ConnectionClosed{});
    stream->push(PortForwardEvents::ConnectionFailed{"second"});
    stream->push(PortForwardEvents::Terminated{PortForwardTermination::stopped()});
    // Ends the collector's loop; without it the await below would run into its time limit.
    stream->finish();
    // Returns a bool because MainLoop::await stores a value and cannot take a task of void. The
    // pointers are parameters, so the coroutine frame owns its copies.
    loop.await([](std::shared_ptr<PortForwardSession> session,
                  std::shared_ptr<TLSWireProbe::ConnectionFailures> failures) -> boost::asio::awaitable<bool> {
        co_await TLSWireProbe::collectConnectionFailures(session, failures);
        co_return true;
    }(session, failures));
    EXPECT_THAT(failures->messages(), testing::ElementsAre("first", "second"));
}

} // namespace
