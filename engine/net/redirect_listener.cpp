/*
 * Serves short HTTP answers from a non-blocking loopback socket. Each poll() accepts what is
 * waiting, adds the bytes that have come to their connection's buffer, and looks at a request once
 * the blank line ending its headers is there. The first match is handed to the caller while its
 * socket waits in answering_ for respond(); requests that do not match get their error page
 * straight from poll(). A descriptor of -1 stands for none.
 */
#include "engine/net/redirect_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace engine {

namespace {

constexpr size_t kMaxRequestBytes = 8192;
constexpr size_t kMaxConnections = 8;

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 431: return "Request Header Fields Too Large";
        default: return "Error";
    }
}

}  // namespace

RedirectListener::RedirectListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname() below writes the chosen one back
    // into addr, from where port_ takes it.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    // Set only after bind, listen and getsockname have all worked, so ok() stays false when one of
    // them fails.
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
}

RedirectListener::~RedirectListener() { close(); }

std::string RedirectListener::address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RedirectListener::close() {
    for (auto& c : connections_) ::close(c.fd);
    connections_.clear();
    answering_ = -1;
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void RedirectListener::answer(int fd, int status, const std::string& html) {
    const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                                 "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
                                 std::to_string(html.size()) +
                                 "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + html;
    // A page this small fits the socket's buffer; a browser that is gone gets nothing.
    size_t sent = 0;
    while (sent < response.size()) {
        // Without MSG_NOSIGNAL, writing to a browser that has hung up would raise SIGPIPE, which
        // by default ends the program.
        const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::optional<RedirectListener::Request> RedirectListener::poll(const std::string& path) {
    if (listenFd_ < 0) return std::nullopt;
    while (connections_.size() < kMaxConnections) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        connections_.push_back({fd, {}});
    }
    for (size_t i = 0; i < connections_.size();) {
        Connection& c = connections_[i];
        char buf[2048];
        bool closed = false;
        while (true) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.received.append(buf, static_cast<size_t>(n));
                // Tested after each chunk of up to 2048 bytes, so a buffer holds at most 8192 +
                // 2048 = 10240 bytes.
                if (c.received.size() > kMaxRequestBytes) break;
                continue;
            }
            // recv() gives 0 when the peer has finished sending; EAGAIN only means that nothing
            // more has come yet, so the connection is kept for a later poll.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            break;
        }
        const size_t end = c.received.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (c.received.size() > kMaxRequestBytes) {
                answer(c.fd, 431, "<p>Too long.</p>");
                // i stays put after an erase, as the next connection slides into its place.
                connections_.erase(connections_.begin() + static_cast<long>(i));
            } else if (closed) {
                ::close(c.fd);
                connections_.erase(connections_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
            continue;
        }
        // "GET /path?query HTTP/1.1"
        const std::string line = c.received.substr(0, c.received.find("\r\n"));
        const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        Request request;
        // With a single space, as in "GET /x", both searches find the same one, so sp2 > sp1 fails
        // and method stays empty, which gives 400 below.
        if (sp1 != std::string::npos && sp2 > sp1 && line.compare(sp2 + 1, 5, "HTTP/") == 0) {
            request.method = line.substr(0, sp1);
            const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            const size_t q = target.find('?');
            request.path = target.substr(0, q);
            if (q != std::string::npos) request.rawQuery = target.substr(q + 1);
        }
        if (request.method == "GET" && request.path == path) {
            // c refers into connections_, so its descriptor is copied before the erase;
            // connections further on wait for the next poll().
            answering_ = c.fd;
            connections_.erase(connections_.begin() + static_cast<long>(i));
            return request;
        }
        answer(c.fd, request.method.empty() ? 400 : 404, "<p>Nothing here.</p>");
        connections_.erase(connections_.begin() + static_cast<long>(i));
    }
    return std::nullopt;
}

void RedirectListener::respond(int status, const std::string& html) {
    if (answering_ < 0) return;
    answer(answering_, status, html);
    answering_ = -1;
}

}  // namespace engine
