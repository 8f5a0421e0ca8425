// Fuzz target of quillow-devnet's request handling: the development network's four faces
// (Graph and pictures, push, store, web pages) run on loopback in this process with the
// seeded world; the input's first byte chooses the face, the rest is sent as the raw request
// (request line, headers, body) on a connection of its own. Every request gets
// one answer that is HTTP with a three-digit status, or the connection is closed without one
// (a request that is not HTTP); either way the face goes on answering the next request.
// Run it with -detect_leaks=0 while fuzzing: the faces' threads free memory after the input.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "devnet/service.hpp"
#include "devnet/world.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace {

struct Faces {
    std::unique_ptr<devnet::World> world;
    httplib::Server servers[4];
    int ports[4] = {};
    std::unique_ptr<devnet::Context> context;
    std::thread threads[4];

    Faces() {
        world = std::make_unique<devnet::World>(
            QUILLOW_DEVNET_WORLD, devnet::AppSettings{"464535981826139", "26636798c25148bc34ce3949d66a33b8",
                                                      "516373522270999", "298362626139599", "FUZZ-0001", ""});
        for (int i = 0; i < 4; ++i) {
            servers[i].set_payload_max_length(64 * 1024);
            // One request a connection, and a request cut short is given up quickly: the
            // answer then ends with the connection.
            servers[i].set_keep_alive_max_count(1);
            servers[i].set_read_timeout(0, 300000);
            ports[i] = servers[i].bind_to_any_port("127.0.0.1");
        }
        auto url = [this](int i) { return "http://127.0.0.1:" + std::to_string(ports[i]); };
        context.reset(new devnet::Context{*world, {url(0), url(1), url(2), url(3)}, {}});
        devnet::addGraphRoutes(servers[0], *context);
        devnet::addPushRoutes(servers[1], *context);
        devnet::addStoreRoutes(servers[2], *context);
        devnet::addWebRoutes(servers[3], *context);
        for (int i = 0; i < 4; ++i) threads[i] = std::thread([this, i] { servers[i].listen_after_bind(); });
        for (int i = 0; i < 4; ++i) {
            while (!servers[i].is_running()) std::this_thread::yield();
        }
    }
    ~Faces() {
        for (auto& s : servers) s.stop();
        for (auto& t : threads) t.join();
    }
};

// Sends `bytes` to `port` and reads the answer until the face closes the connection (bounded).
std::string exchange(int port, std::string_view bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return "connect failed";
    }
    while (!bytes.empty()) {
        const ssize_t w = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (w <= 0) break;
        bytes.remove_prefix(static_cast<size_t>(w));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[8192];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

bool isHttpAnswer(const std::string& answer) {
    return answer.size() >= 12 && answer.rfind("HTTP/1.", 0) == 0 && answer[8] == ' ' &&
           std::isdigit(static_cast<unsigned char>(answer[9])) && std::isdigit(static_cast<unsigned char>(answer[10])) &&
           std::isdigit(static_cast<unsigned char>(answer[11]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Faces faces;
    if (size == 0) return 0;
    fuzz::Run run;
    const int face = data[0] % 4;
    const std::string answer = exchange(faces.ports[face], fuzz::textOf(data + 1, size - 1));
    run.check(answer.empty() || isHttpAnswer(answer), "an answer is HTTP with a three-digit status");
    const std::string next = exchange(faces.ports[face], "GET /fuzz-health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    run.check(isHttpAnswer(next), "the face goes on answering");
    return 0;
}
