#pragma once
// Whether the backend can be reached at all: a plain TCP connection to its host, opened and
// closed at once, with nothing sent. Synchronous, so it is asked only at a few moments (start-
// up, entering the home screen, resuming, and after a failed backend request).

#include <string>

#include "game/config/buildSettings.hpp"

namespace game {

class NetworkConnection {
public:
    /// The port probed when the settings give none.
    static constexpr int kDefaultPort = 80;
    /// How long one check may wait for the connection, in milliseconds.
    static constexpr int kTimeoutMs = 1500;

    /// Probes `host` on `port` (kDefaultPort when 0 or less).
    explicit NetworkConnection(std::string host, int port = kDefaultPort,
                               int timeoutMs = kTimeoutMs);
    /// Probes the backend's host, on the port its settings give, else on kDefaultPort.
    explicit NetworkConnection(const BuildSettings::Backend& backend);

    /// True when a TCP connection to the host could be opened; logs "Have connection" or
    /// "No connection". Blocks for at most the time-out.
    bool hasNetworkConnection() const;

    const std::string& host() const { return host_; }
    int port() const { return port_; }

private:
    std::string host_;
    int port_;
    int timeoutMs_;
};

}  // namespace game
