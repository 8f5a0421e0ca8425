/*
 * Starts a TCP probe of the configured host and hands the result to the caller through a callback.
 */
#include "game/scripts/networkConnection.hpp"

#include "engine/core/log.hpp"

namespace game {

NetworkConnection::NetworkConnection(engine::Probes& probes, std::string host, int port, int timeoutMs)
    : probes_(probes), host_(std::move(host)), port_(port > 0 ? port : kDefaultPort), timeoutMs_(timeoutMs) {}

// Leaves the time-out at kTimeoutMs; a configured port of 0 also becomes 80 in the other
// constructor.
NetworkConnection::NetworkConnection(engine::Probes& probes, const BuildSettings::Backend& backend)
    : NetworkConnection(probes, backend.host, backend.port.value_or(kDefaultPort)) {}

engine::PendingProbe NetworkConnection::hasNetworkConnection(std::function<void(bool)> connected) {
    // The callback captures only `connected`, not this object.
    return probes_.start(host_, port_, timeoutMs_, [connected = std::move(connected)](bool up) {
        engine::log(up ? "Have connection" : "No connection");
        if (connected) connected(up);
    });
}

}  // namespace game
