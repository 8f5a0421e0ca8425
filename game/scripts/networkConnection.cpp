#include "game/scripts/networkConnection.hpp"

#include "engine/core/log.hpp"
#include "engine/net/probe.hpp"

namespace game {

NetworkConnection::NetworkConnection(std::string host, int port, int timeoutMs)
    : host_(std::move(host)), port_(port > 0 ? port : kDefaultPort), timeoutMs_(timeoutMs) {}

NetworkConnection::NetworkConnection(const BuildSettings::Backend& backend)
    : NetworkConnection(backend.host, backend.port.value_or(kDefaultPort)) {}

bool NetworkConnection::hasNetworkConnection() const {
    if (host_.empty() || !engine::tcpProbe(host_, port_, timeoutMs_)) {
        engine::log("No connection");
        return false;
    }
    engine::log("Have connection");
    return true;
}

}  // namespace game
