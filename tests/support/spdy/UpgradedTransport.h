// SPDY straight on the connection, after "101 Switching Protocols" with `Upgrade: SPDY/3.1`.
#pragma once

#include "tests/support/spdy/Transport.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <array>
#include <string>

namespace kubetest::spdy {

class UpgradedTransport : public Transport {
public:
    explicit UpgradedTransport(UpgradeSession::Stream& stream);

    // Writes the 101 answer naming `protocol` in X-Stream-Protocol-Version (none when empty).
    boost::asio::awaitable<bool> accept(const std::string& protocol);
    boost::asio::awaitable<std::optional<std::string_view>> receive() override;
    boost::asio::awaitable<bool> send(std::string_view bytes) override;
    boost::asio::awaitable<void> finish() override;

private:
    UpgradeSession::Stream& stream_;
    std::array<char, 64 * 1024> buffer_;
};

}  // namespace kubetest::spdy
