#pragma once
// Whether the backend can be reached at all: a plain TCP connection to its host, opened and
// closed at once, with nothing sent. It never holds up the frame loop: the answer comes on a
// later frame, the name lookup and the connection together take at most the time-out, and a
// check whose asker has gone is dropped unanswered. Asked at a few moments only (start-up,
// entering the home screen, resuming, and after a failed backend request).

#include <functional>
#include <string>

#include "engine/net/probe.hpp"
#include "game/config/buildSettings.hpp"

namespace game {

class NetworkConnection {
public:
    /// The port probed when the settings give none.
    static constexpr int kDefaultPort = 80;
    /// How long one check may take, name lookup included, in milliseconds.
    static constexpr int kTimeoutMs = 1500;

    /// Probes `host` on `port` (kDefaultPort when 0 or less) through `probes`, which must
    /// outlive this object.
    NetworkConnection(engine::Probes& probes, std::string host, int port = kDefaultPort,
                      int timeoutMs = kTimeoutMs);
    /// Probes the backend's host, on the port its settings give, else on kDefaultPort.
    NetworkConnection(engine::Probes& probes, const BuildSettings::Backend& backend);

    /// Asks whether a TCP connection to the host can be opened. On a later frame it logs
    /// "Have connection" or "No connection" and calls `connected` with the answer. Keep the
    /// handle where `connected` points: when it goes, the check is dropped and `connected`
    /// is never called.
    [[nodiscard]] engine::PendingProbe hasNetworkConnection(std::function<void(bool)> connected);

    const std::string& host() const { return host_; }
    int port() const { return port_; }

private:
    engine::Probes& probes_;
    std::string host_;
    int port_;
    int timeoutMs_;
};

}  // namespace game
