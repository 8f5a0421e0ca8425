#include "engine/net/probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace engine {
namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool tcpProbe(const std::string& host, int port, int timeoutMs) {
    if (host.empty() || port < 1 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;

    // Every address is tried at once; the first accepted connection wins. A timer descriptor
    // bounds the whole attempt, so no clock needs reading here.
    std::vector<Fd> sockets;
    bool connected = false;
    for (addrinfo* a = found; a && sockets.size() < 8 && !connected; a = a->ai_next) {
        int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) continue;
        Fd fd(s);
        if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            sockets.push_back(std::move(fd));
        }
    }
    ::freeaddrinfo(found);
    if (connected) return true;
    if (sockets.empty()) return false;

    Fd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (timer.fd < 0) return false;
    itimerspec deadline{};
    int ms = timeoutMs > 0 ? timeoutMs : 1;
    deadline.it_value.tv_sec = ms / 1000;
    deadline.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::timerfd_settime(timer.fd, 0, &deadline, nullptr);

    std::vector<bool> pending(sockets.size(), true);
    size_t open = sockets.size();
    while (open > 0) {
        std::vector<pollfd> fds;
        std::vector<size_t> index;
        fds.push_back({timer.fd, POLLIN, 0});
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (!pending[i]) continue;
            fds.push_back({sockets[i].fd, POLLOUT, 0});
            index.push_back(i);
        }
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[0].revents) return false;  // timed out
        for (size_t k = 1; k < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fds[k].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return true;
            pending[index[k - 1]] = false;
            --open;
        }
    }
    return false;
}

}  // namespace engine
