#include "engine/net/probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/clock.hpp"

namespace engine {

namespace {
// A host with more addresses than this is tried on its first ones only.
constexpr size_t kMaxAddresses = 8;

// What a lookup thread hands back. Shared by the thread and the check, so that a check that
// is abandoned (or a program that ends) never waits for a resolver that hangs.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    std::vector<sockaddr_storage> addresses;
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // readable once done
    ~Lookup() {
        if (wake >= 0) ::close(wake);
    }
};

// The host's addresses without a lookup when it is written as an address.
bool literalAddress(const std::string& host, int port, sockaddr_storage& out) {
    out = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        return true;
    }
    return false;
}

socklen_t lengthOf(const sockaddr_storage& a) {
    return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}
}  // namespace

struct PendingProbe::State {
    enum class Phase { queued, lookingUp, connecting, answered };
    std::string host;
    int port = 0;
    int timeoutMs = 0;
    std::function<void(bool)> done;
    Phase phase = Phase::queued;
    int64_t deadline = 0;
    std::shared_ptr<Lookup> lookup;
    std::vector<int> sockets;
    bool abandoned = false;
    std::optional<bool> answer;  // set once known, delivered by the poll that found it

    void closeSockets() {
        for (int s : sockets) ::close(s);
        sockets.clear();
    }
    void abandon() {
        abandoned = true;
        closeSockets();
        lookup.reset();
        done = nullptr;  // lets go of what the callback holds
    }
    void settle(bool up) {
        closeSockets();
        lookup.reset();
        answer = up;
        phase = Phase::answered;
    }
    ~State() { closeSockets(); }
};

PendingProbe::PendingProbe(PendingProbe&& other) noexcept : state_(std::move(other.state_)) { other.state_.reset(); }

PendingProbe& PendingProbe::operator=(PendingProbe&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        other.state_.reset();
    }
    return *this;
}

void PendingProbe::reset() {
    if (auto s = state_.lock()) s->abandon();
    state_.reset();
}

bool PendingProbe::pending() const {
    auto s = state_.lock();
    return s && !s->abandoned && s->done;
}

std::vector<sockaddr_storage> Probes::systemResolver(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<sockaddr_storage> out;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return out;
    for (addrinfo* a = found; a && out.size() < kMaxAddresses; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        out.push_back(s);
    }
    ::freeaddrinfo(found);
    return out;
}

Probes::Probes(const Clock& clock, Resolver resolver) : clock_(clock), resolver_(std::move(resolver)) {}

Probes::~Probes() {
    for (auto& s : checks_) s->abandon();
}

PendingProbe Probes::start(std::string host, int port, int timeoutMs, std::function<void(bool)> done) {
    auto s = std::make_shared<PendingProbe::State>();
    s->host = std::move(host);
    s->port = port;
    s->timeoutMs = std::max(timeoutMs, 1);
    s->done = std::move(done);
    if (!s->done) s->done = [](bool) {};
    checks_.push_back(s);
    return PendingProbe(s);
}

namespace {
using State = PendingProbe::State;

// Opens a non-blocking connection to each address; settles the check when none can go on.
void connectAll(State& s, const std::vector<sockaddr_storage>& addresses) {
    s.phase = State::Phase::connecting;
    for (size_t i = 0; i < addresses.size() && i < kMaxAddresses; ++i) {
        const sockaddr_storage& a = addresses[i];
        if (a.ss_family != AF_INET && a.ss_family != AF_INET6) continue;
        int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), lengthOf(a)) == 0) {
            ::close(fd);
            s.settle(true);
            return;
        }
        if (errno == EINPROGRESS) {
            s.sockets.push_back(fd);
        } else {
            ::close(fd);
        }
    }
    if (s.sockets.empty()) s.settle(false);
}

// The first connection accepted answers yes; a socket that fails drops out.
void checkSockets(State& s) {
    std::vector<pollfd> fds;
    for (int fd : s.sockets) fds.push_back({fd, POLLOUT, 0});
    if (::poll(fds.data(), fds.size(), 0) <= 0) return;
    std::vector<int> still;
    for (const pollfd& p : fds) {
        if (!p.revents) {
            still.push_back(p.fd);
            continue;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            s.settle(true);
            return;
        }
        ::close(p.fd);
    }
    s.sockets = std::move(still);
    if (s.sockets.empty()) s.settle(false);
}
}  // namespace

void Probes::poll() {
    const int64_t now = clock_.millis();
    std::erase_if(checks_, [](const auto& s) { return s->abandoned; });
    // Move along what is under way; what begins in this poll is answered by a later one.
    std::vector<std::shared_ptr<State>> toBegin;
    for (auto& s : checks_) {
        if (s->phase == State::Phase::queued) {
            toBegin.push_back(s);
            continue;
        }
        if (s->phase == State::Phase::lookingUp) {
            std::vector<sockaddr_storage> addresses;
            bool found = false;
            {
                std::lock_guard lock(s->lookup->mutex);
                if (s->lookup->done) {
                    found = true;
                    addresses = std::move(s->lookup->addresses);
                }
            }
            if (found) {
                s->lookup.reset();
                connectAll(*s, addresses);
            }
        }
        if (s->phase == State::Phase::connecting) checkSockets(*s);
        if (s->phase != State::Phase::answered && now >= s->deadline) s->settle(false);
    }
    // Deliver in order of asking. A callback may start checks (they begin with the next poll)
    // or abandon others (they are skipped).
    std::vector<std::shared_ptr<State>> answered;
    for (auto& s : checks_) {
        if (s->phase == State::Phase::answered) answered.push_back(s);
    }
    std::erase_if(checks_, [](const auto& s) { return s->phase == State::Phase::answered; });
    for (auto& s : answered) {
        if (s->abandoned || !s->done) continue;
        auto done = std::move(s->done);
        s->done = nullptr;
        done(*s->answer);
    }
    for (auto& s : toBegin) {
        if (s->abandoned) continue;
        s->deadline = clock_.millis() + s->timeoutMs;
        if (s->host.empty() || s->port < 1 || s->port > 65535) {
            s->settle(false);
            continue;
        }
        sockaddr_storage literal{};
        if (literalAddress(s->host, s->port, literal)) {
            connectAll(*s, {literal});
            continue;
        }
        // The system's lookup may hang for long (a name server that does not answer): it runs
        // on a thread of its own, which ends on its own time and hands its result to no one
        // when the check has gone meanwhile.
        auto lookup = std::make_shared<Lookup>();
        s->lookup = lookup;
        s->phase = State::Phase::lookingUp;
        std::thread([lookup, resolver = resolver_, host = s->host, port = s->port] {
            std::vector<sockaddr_storage> addresses = resolver(host, port);
            {
                std::lock_guard lock(lookup->mutex);
                lookup->addresses = std::move(addresses);
                lookup->done = true;
            }
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(lookup->wake, &one, sizeof one);
        }).detach();
    }
}

bool Probes::busy() const {
    return std::any_of(checks_.begin(), checks_.end(), [](const auto& s) { return !s->abandoned; });
}

void Probes::wait(int maxMs) {
    std::vector<pollfd> fds;
    for (const auto& s : checks_) {
        if (s->abandoned) continue;
        if (s->phase == State::Phase::lookingUp && s->lookup && s->lookup->wake >= 0)
            fds.push_back({s->lookup->wake, POLLIN, 0});
        for (int fd : s->sockets) fds.push_back({fd, POLLOUT, 0});
    }
    if (!fds.empty() && maxMs > 0) ::poll(fds.data(), fds.size(), maxMs);
    poll();
}

}  // namespace engine
