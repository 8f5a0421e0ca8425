#pragma once
// Can a host be reached at all? A TCP connection attempt that never blocks the frame loop: the
// name lookup runs on a thread of its own, the connection is a non-blocking socket, and the
// frame loop's poll() moves both along and delivers the answer on a later frame. The lookup and
// the connection together take at most the check's time-out, on the platform's clock.
//
//   PendingProbe check = probes.start("api.example.com", 80, 1500, [](bool up) { ... });
//   // the answer comes from a later poll(); dropping `check` abandons it unanswered
//
// The frame loop polls after drawing, so a check asked for while a frame is made touches the
// network only once that frame is on the screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace engine {

class Clock;
class Probes;

/// One check in progress, held by whoever asked; destroying it (or reset()) abandons the check:
/// its sockets close and its answer never comes. Move-only; stays safe after the Probes go.
class PendingProbe {
public:
    PendingProbe() = default;
    PendingProbe(PendingProbe&& other) noexcept;
    PendingProbe& operator=(PendingProbe&& other) noexcept;
    PendingProbe(const PendingProbe&) = delete;
    PendingProbe& operator=(const PendingProbe&) = delete;
    ~PendingProbe() { reset(); }

    /// Abandons the check now.
    void reset();
    /// True until the answer has been delivered or the check abandoned.
    bool pending() const;

    struct State;  // the check itself, known to Probes only

private:
    friend class Probes;
    explicit PendingProbe(std::weak_ptr<State> state) : state_(std::move(state)) {}
    std::weak_ptr<State> state_;
};

class Probes {
public:
    /// The addresses of `host` for a TCP connection to `port`; empty when it has none. Runs on
    /// a thread of its own and may take as long as it likes: the check stops waiting for it
    /// at its time-out.
    using Resolver = std::function<std::vector<sockaddr_storage>(const std::string& host, int port)>;

    /// The system's resolver (getaddrinfo).
    static std::vector<sockaddr_storage> systemResolver(const std::string& host, int port);

    /// Time-outs are measured on `clock` (it must outlive this object).
    explicit Probes(const Clock& clock, Resolver resolver = systemResolver);
    /// Abandons every check: no answer comes any more.
    ~Probes();
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    /// Asks whether `host`:`port` accepts a TCP connection (opened and closed at once, nothing
    /// sent). `done` is called once with the answer from a later poll(), never from inside
    /// start() nor from the poll that begins the check: true when a connection was accepted,
    /// false when the host has no address, every address refused or failed, or `timeoutMs`
    /// passed first. Nothing touches the network before the next poll().
    [[nodiscard]] PendingProbe start(std::string host, int port, int timeoutMs, std::function<void(bool)> done);
    /// Moves the checks under way along without blocking, delivers the answers that are
    /// ready, then begins the checks asked for since the last poll.
    void poll();
    /// True while a check is under way.
    bool busy() const;
    /// Blocks for at most `maxMs` milliseconds of real time until a lookup ends or a socket
    /// is ready, then polls. For the headless runner and tests.
    void wait(int maxMs);

private:
    const Clock& clock_;
    Resolver resolver_;
    std::vector<std::shared_ptr<PendingProbe::State>> checks_;
};

}  // namespace engine
