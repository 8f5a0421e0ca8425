// fault-proxy: a loopback TCP proxy that spoils answers at random, for the soak.
//
//   fault-proxy --listen 127.0.0.1:8085 --to 127.0.0.1:41233 [--seed N] [--faults 0.3]
//               [--stall-ms 20000] [--stats FILE]
//
// Every connection it accepts is either passed through untouched or given one fault, chosen
// at random with the seed:
//   refuse    the connection is reset at once, before anything is read
//   stall     the request goes through, the answer is held back for --stall-ms, then the
//             connection closes without it
//   slow      the answer comes a few bytes at a time, with pauses
//   truncate  the answer is cut off part way and the connection closed
//   garble    a few bytes of the answer are overwritten with bytes that no header, number or
//             JSON structure can hold ('#', 0xff), so a damaged answer never reads as another
//             valid one
// One line per connection on standard output (its number and its fault); the totals are
// written to --stats after every connection and on SIGTERM/SIGINT, which stop the proxy.
// It listens on loopback only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The values index kFaultNames and counts, so all three keep one order. pass must stay first: main
// draws a fault from 1 to kFaultKinds - 1, which leaves it out.
enum class Fault { pass, refuse, stall, slow, truncate, garble };
constexpr const char* kFaultNames[] = {"pass", "refuse", "stall", "slow", "truncate", "garble"};
constexpr int kFaultKinds = 6;

// Filled by main before the first relay thread starts and only read after that, so the threads
// share it without a lock.
struct Options {
    std::string listenHost = "127.0.0.1";
    int listenPort = 0;
    std::string toHost = "127.0.0.1";
    int toPort = 0;
    uint64_t seed = 1;
    double faults = 0.3;  // share of connections given a fault
    int stallMs = 20000;
    std::string stats;
};

// Set by the signal handler and polled by the accept loop, the relays and their long waits.
std::atomic<bool> stopping{false};
// Relay threads are detached, so this count is how main knows when they have finished.
std::atomic<int> active{0};
// Global so that the signal handler can reach it; -1 until the socket is made.
int listenFd = -1;

std::mutex lock;
// Drawn from only in the accept loop. Each relay gets a generator of its own, so the sequence of
// faults depends on the seed and the order of connections, not on thread timing.
std::mt19937_64 rng;
// Indexed by Fault, with pass counted too, so the entries add up to connections.
long counts[kFaultKinds] = {};
long connections = 0;

// Writes a temporary file and renames it over the old one, so a reader polling the statistics sees
// either the old totals or the new, never half a line. The inner block closes the stream, and so
// flushes it, before the rename.
void writeStats(const Options& o) {
    if (o.stats.empty()) return;
    std::string tmp = o.stats + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "{\"connections\": " << connections;
        for (int i = 0; i < kFaultKinds; ++i) out << ", \"" << kFaultNames[i] << "\": " << counts[i];
        out << "}\n";
    }
    std::rename(tmp.c_str(), o.stats.c_str());
}

bool splitAddress(const std::string& a, std::string& host, int& port) {
    auto colon = a.rfind(':');
    if (colon == std::string::npos) return false;
    host = a.substr(0, colon);
    char* end = nullptr;
    long p = std::strtol(a.c_str() + colon + 1, &end, 10);
    // Text left after the digits, as in "80x", is refused.
    if (*end != '\0' || p < 0 || p > 65535) return false;
    port = static_cast<int>(p);
    return true;
}

bool loopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

// Opens a new server connection for each relay, which then owns the descriptor; -1 means there is
// nothing to close.
int connectTo(const Options& o) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(o.toPort));
    ::inet_pton(AF_INET, o.toHost == "localhost" ? "127.0.0.1" : o.toHost.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the data, so this loops until all of it is handed over. MSG_NOSIGNAL
// makes a vanished peer an error return rather than a SIGPIPE.
bool sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The peer's read fails with a connection reset instead of meeting end of file, so it cannot take
// the end for a completed answer.
void resetAndClose(int fd) {
    linger l{1, 0};  // close with a reset rather than an orderly end
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Relays both ways until either side ends; the answer direction goes through the fault.
void relay(int client, Fault fault, uint64_t seed, const Options& o) {
    int server = connectTo(o);
    // An unreachable server looks to the client like a refused connection, though the counts keep
    // the fault that was drawn.
    if (server < 0) {
        resetAndClose(client);
        return;
    }
    std::mt19937_64 r(seed);
    long answered = 0;
    // Drawn for every fault although only truncate uses it. Moving or skipping this draw would
    // shift the later ones, and so change what garble and slow do for a given seed.
    const long cutAt = std::uniform_int_distribution<long>(1, 400)(r);
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buf[16384];
    bool done = false;
    while (!done && !stopping) {
        fds[0].revents = fds[1].revents = 0;
        // The timeout lets an idle connection notice `stopping` within half a second.
        if (::poll(fds, 2, 500) < 0) break;
        // Hang-up and error count as readable so that recv reports them and ends the loop;
        // ignored, they would make poll return at once over and over.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0 || !sendAll(server, buf, static_cast<size_t>(n))) break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0) break;
            size_t len = static_cast<size_t>(n);
            // In this switch `break` goes on to the ordinary send below, while `continue` skips it
            // and returns to the loop condition, where `done` ends the relay.
            switch (fault) {
                // The wait is cut into 100 ms slices so that a stop is noticed early; the default
                // 20000 ms is 200 of them. The client is not read meanwhile.
                case Fault::stall:
                    // Hold the answer, then go without giving it.
                    for (int waited = 0; waited < o.stallMs && !stopping; waited += 100) sleepMs(100);
                    done = true;
                    continue;
                case Fault::truncate:
                    // With cutAt 250 and 200 bytes already sent, a piece of 100 would reach 300,
                    // so only 50 go out. Pieces let through keep answered at or below cutAt, so
                    // the difference is never negative.
                    if (answered + static_cast<long>(len) > cutAt) {
                        sendAll(client, buf, static_cast<size_t>(cutAt - answered));
                        done = true;
                        continue;
                    }
                    break;
                // Applies to each piece received, not once per answer. Bytes are replaced in
                // place, so the length still matches what the headers announce. len is at least 1
                // here, and two picks may hit the same byte.
                case Fault::garble: {
                    const int flips = std::uniform_int_distribution<int>(1, 3)(r);
                    for (int i = 0; i < flips; ++i) {
                        size_t at = std::uniform_int_distribution<size_t>(0, len - 1)(r);
                        buf[at] = (r() & 1) ? '#' : static_cast<char>(0xff);
                    }
                    break;
                }
                // Sends 1 to 64 bytes and then pauses 5 to 120 ms, about 520 bytes a second on
                // average. It does its own sending, hence the `continue` at the end. Nothing more
                // is read from either side until the piece is out.
                case Fault::slow: {
                    bool ok = true;
                    for (size_t i = 0; i < len && ok && !stopping;) {
                        size_t chunk = std::min<size_t>(len - i, std::uniform_int_distribution<size_t>(1, 64)(r));
                        ok = sendAll(client, buf + i, chunk);
                        i += chunk;
                        sleepMs(std::uniform_int_distribution<int>(5, 120)(r));
                    }
                    answered += static_cast<long>(len);
                    if (!ok) done = true;
                    continue;
                }
                default: break;
            }
            if (!sendAll(client, buf, len)) break;
            answered += static_cast<long>(len);
        }
    }
    ::close(server);
    // A cut or withheld answer ends in a reset; the other faults close in the ordinary way.
    if (fault == Fault::truncate || fault == Fault::stall) resetAndClose(client);
    else ::close(client);
}

// Does only what is allowed in a signal handler: an atomic store and a shutdown call. The flag is
// set first, so when the shutdown wakes the blocked accept, the loop already sees it.
void onSignal(int) {
    stopping = true;
    if (listenFd >= 0) ::shutdown(listenFd, SHUT_RDWR);
}

// Returns the exit status for main to pass on: 2 when there is a complaint, 0 for --help.
int usage(const char* why) {
    if (why) std::fprintf(stderr, "fault-proxy: %s\n", why);
    std::fprintf(stderr,
                 "Usage: fault-proxy --listen 127.0.0.1:PORT --to 127.0.0.1:PORT [--seed N] [--faults SHARE]\n"
                 "                   [--stall-ms MS] [--stats FILE]\n"
                 "  --listen   where to listen (loopback only; port 0 takes a free one, named on start-up)\n"
                 "  --to       the server the answers come from (loopback only)\n"
                 "  --seed     seeds the choice of faults (default 1)\n"
                 "  --faults   share of connections given a fault, 0 to 1 (default 0.3)\n"
                 "  --stall-ms how long a stalled answer is held before the connection closes (default 20000)\n"
                 "  --stats    a JSON file with the counts of each fault, rewritten after every connection\n");
    return why ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool haveListen = false, haveTo = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Tested before the check for a value, because it is the one option that takes none.
        if (a == "--help") return usage(nullptr);
        if (i + 1 >= argc) return usage((a + " needs a value").c_str());
        std::string v = argv[++i];
        char* end = nullptr;
        if (a == "--listen") {
            if (!splitAddress(v, o.listenHost, o.listenPort) || !loopback(o.listenHost))
                return usage("--listen takes 127.0.0.1:PORT");
            haveListen = true;
        } else if (a == "--to") {
            // Port 0 is refused here because it names no server to connect to, while --listen
            // accepts it as a request for a free port.
            if (!splitAddress(v, o.toHost, o.toPort) || !loopback(o.toHost) || o.toPort == 0)
                return usage("--to takes 127.0.0.1:PORT");
            haveTo = true;
        } else if (a == "--seed") {
            o.seed = std::strtoull(v.c_str(), &end, 10);
            if (*end) return usage("--seed takes a whole number");
        } else if (a == "--faults") {
            o.faults = std::strtod(v.c_str(), &end);
            if (*end || o.faults < 0 || o.faults > 1) return usage("--faults takes a share from 0 to 1");
        } else if (a == "--stall-ms") {
            o.stallMs = static_cast<int>(std::strtol(v.c_str(), &end, 10));
            if (*end || o.stallMs < 0) return usage("--stall-ms takes milliseconds");
        } else if (a == "--stats") {
            o.stats = v;
        } else {
            return usage(("unknown option " + a).c_str());
        }
    }
    if (!haveListen || !haveTo) return usage("--listen and --to are needed");
    rng.seed(o.seed);

    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(o.listenPort));
    // The bind address is fixed to loopback; the host given to --listen is checked but not used
    // here.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 64) != 0) {
        std::fprintf(stderr, "fault-proxy: cannot listen on 127.0.0.1:%d: %s\n", o.listenPort, std::strerror(errno));
        return 2;
    }
    // Reads the address back into `a`, so the start-up line names the real port when 0 was asked
    // for.
    socklen_t len = sizeof a;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    // Zeroed flags mean no SA_RESTART, so a signal interrupts accept instead of letting it resume.
    // The handler is installed once listenFd is set, so it has a socket to shut down.
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::fprintf(stderr, "fault-proxy: listening on 127.0.0.1:%d, answers from %s:%d, faults %.2f, seed %llu\n",
                 ntohs(a.sin_port), o.toHost.c_str(), o.toPort, o.faults, static_cast<unsigned long long>(o.seed));
    // Puts a file of zeros in place before the first connection arrives.
    writeStats(o);

    while (!stopping) {
        int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // `stopping` is looked at first because shutting the socket down also makes accept fail.
        // Other errors, such as running out of descriptors, wait 10 ms so that the loop does not
        // spin.
        if (client < 0) {
            if (stopping) break;
            if (errno == EINTR) continue;
            sleepMs(10);
            continue;
        }
        Fault fault = Fault::pass;
        uint64_t seed = 0;
        long number = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            // The draw starts at 0 and must be below the share, so a share of 0 never picks a
            // fault. A second draw then chooses evenly among the five.
            if (std::uniform_real_distribution<double>(0, 1)(rng) < o.faults)
                fault = static_cast<Fault>(std::uniform_int_distribution<int>(1, kFaultKinds - 1)(rng));
            // Drawn even for connections that are refused and never use it, so each connection
            // takes its seed in the same way.
            seed = rng();
            number = ++connections;
            ++counts[static_cast<int>(fault)];
            writeStats(o);
        }
        std::printf("fault-proxy: connection %ld: %s\n", number, kFaultNames[static_cast<int>(fault)]);
        std::fflush(stdout);
        // Handled here without a thread, so the server never hears of the connection.
        if (fault == Fault::refuse) {
            resetAndClose(client);
            continue;
        }
        // Raised before the thread exists; if the thread did it, the wait at shutdown could see 0
        // while a relay was about to start.
        ++active;
        std::thread([client, fault, seed, &o] {
            relay(client, fault, seed, o);
            --active;
        }).detach();
    }
    // Connections still open see `stopping` within half a second.
    for (int i = 0; i < 100 && active > 0; ++i) sleepMs(50);
    {
        // Relays have had up to 5 s to finish by now, 100 waits of 50 ms. They do not change the
        // counts, so these totals are final even if one is still open.
        std::lock_guard<std::mutex> g(lock);
        writeStats(o);
    }
    std::fprintf(stderr, "fault-proxy: stopped after %ld connections\n", connections);
    return 0;
}
