#pragma once
// A listening socket on 127.0.0.1 that answers the transport's one connection with the exact
// bytes a target gives, all on the target's own thread: no server thread, so every input is
// served the same way and nothing is left running between inputs.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/net/http.hpp"

namespace fuzz {

class RawAnswerServer {
public:
    RawAnswerServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            engine::log("fuzz: cannot listen on loopback");
            std::abort();
        }
        port_ = ntohs(address.sin_port);
    }
    ~RawAnswerServer() { ::close(fd_); }
    RawAnswerServer(const RawAnswerServer&) = delete;
    RawAnswerServer& operator=(const RawAnswerServer&) = delete;

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    /// Moves `http` along until `done()` holds, answering each connection it opens with
    /// `answer` once its request has arrived (through the blank line and any announced body),
    /// then closing it. False when `done()` still fails after a few seconds.
    bool serve(engine::Http& http, std::string_view answer, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int client = -1;
        std::string request;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                if (client >= 0) ::close(client);
                return false;
            }
            http.wait(1);
            if (client < 0) {
                client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                request.clear();
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n > 0) request.append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || complete(request)) {
                if (n != 0) send(client, answer);
                ::shutdown(client, SHUT_RDWR);
                ::close(client);
                client = -1;
            }
        }
        if (client >= 0) ::close(client);
        return true;
    }

private:
    static bool complete(const std::string& request) {
        const size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t body = 0;
        const size_t at = request.find("Content-Length: ");
        if (at != std::string::npos && at < end) body = std::strtoul(request.c_str() + at + 16, nullptr, 10);
        return request.size() >= end + 4 + body;
    }
    static void send(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t w = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (w < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) return;
                pollfd p{client, POLLOUT, 0};
                // The transport reads only while it is driven; a full socket buffer waits for it.
                if (::poll(&p, 1, 100) <= 0) return;
                continue;
            }
            bytes.remove_prefix(static_cast<size_t>(w));
        }
    }

    int fd_ = -1;
    int port_ = 0;
};

}  // namespace fuzz
