// quillow-devnet: the development social network, push service and store on this machine.
// See docs/devnet.md and --help.

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "devnet/service.hpp"

namespace {

using namespace devnet;

// The addresses and lifetimes named here are typed by hand; the values that count are in main and
// in Lifetimes, so change both together.
constexpr const char* kUsage = R"(Usage: quillow-devnet [options]

The game's outside world for development, on this machine: the social network's Graph and
profile pictures, its web pages (login, the game's and the maker's pages with Like buttons,
the record of what the game sent), the push service's registration, and the store's pages.

Options:
  --world FILE          the seeded people and friendships (default: devnet/world.json)
  --settings FILE       the game's settings, for the app id and secret, the page ids and the
                        push application code (default: game/config/settings.json)
  --graph HOST:PORT     Graph and pictures            (default 127.0.0.1:8086)
  --push HOST:PORT      push registration             (default 127.0.0.1:8087)
  --store HOST:PORT     promoted game and store pages (default 127.0.0.1:8088)
  --web HOST:PORT       the web pages                 (default 127.0.0.1:8089)
                        Port 0 takes a free port; the ready line says which.
  --clock-offset SECONDS
                        runs the network's clock this far ahead of the wall clock (negative:
                        behind); tokens expire and records are dated by it. For tests; it can
                        also be changed while running: POST /devnet/clock offset=SECONDS.
  --token-lifetime SECONDS       a login's token (default 7200)
  --long-token-lifetime SECONDS  an exchanged token (default 5184000)
  --help                show this text

When every face listens, one line goes to standard output:
  quillow-devnet ready graph=http://127.0.0.1:8086 push=... store=... web=...
Every request is logged on standard error in one line (face, method, path, status, time),
never with its query or body. SIGTERM or SIGINT stops it after the requests being served.

Test players log in without a browser: POST <web>/devnet/login with client_id and player
(a person's id) answers "access_token=...&expires_in=...".
)";

// The host is kept without brackets, also for IPv6. Port 0 asks for a free port and is replaced by
// the real one once the face is bound.
struct Listen {
    std::string host = "127.0.0.1";
    int port = 0;
};

// Splits at the last colon because an IPv6 host has colons of its own: "[::1]:8086" gives host
// "::1" and port 8086. `out` is written only on success.
bool parseListen(const std::string& text, Listen& out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // At most five digits and nothing else, so stoi below can neither throw nor overflow.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const int p = std::stoi(port);
    if (p > 65535) return false;
    out = {host, p};
    return true;
}

// Takes the whole text or nothing: "12s" stops at the "s" and is refused. Without allowNegative
// zero is refused as well. On failure `out` keeps its value.
bool parseSeconds(const std::string& text, int64_t& out, bool allowNegative) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would otherwise spoil
    // a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || (!allowNegative && v <= 0)) return false;
    out = v;
    return true;
}

// Gives back the exit status for a failed start, so that main can report and return in one step.
int fail(const std::string& message) {
    std::cerr << "quillow-devnet: " << message << "\n";
    return 2;
}

// Throws with the file name in the message; main turns that into one line and exit status 2.
AppSettings readSettings(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file + ": cannot be read");
    // With exceptions off, bad JSON yields a discarded value, which the next line reports in the
    // same form as a document that is no object.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error(file + ": not a JSON object");
    auto get = [&](const char* section, const char* key) {
        const auto s = doc.find(section);
        // The order matters: [] on a const object needs the key to exist, so contains comes before
        // it.
        if (s == doc.end() || !s->is_object() || !s->contains(key) || !(*s)[key].is_string()) {
            throw std::runtime_error(file + ": " + section + "." + key + " must be a text");
        }
        return (*s)[key].get<std::string>();
    };
    // The values are matched to the fields by position, so this list must follow the order of
    // AppSettings. The last one, the simulator token, starts empty.
    AppSettings app{get("facebook", "appId"), get("facebook", "appSecret"), get("facebook", "gamePageId"),
                    get("facebook", "companyPageId"), get("push", "applicationCode"), {}};
    // Optional, but once present it must be a text like the others. The [] is allowed because the
    // calls above have already proved that the section exists.
    if (doc["facebook"].contains("simulatorAccessToken")) app.simulatorToken = get("facebook", "simulatorAccessToken");
    return app;
}

// Carries a stop request from the signal handler to main: the handler writes to [1], main blocks
// reading [0].
int sigPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions, and write is one. The byte's value means
// nothing; its arrival ends the wait in main.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(sigPipe[1], &c, 1);
}

// One per thread, since httplib serves a request from start to end on one worker thread; a shared
// variable would mix up the times of parallel requests.
thread_local std::chrono::steady_clock::time_point requestStart;

// Installs what the four faces have in common. `face` is captured by value below because the
// handlers live on after this call has returned.
void prepare(httplib::Server& server, const std::string& face) {
    server.set_payload_max_length(64 * 1024);
    server.set_read_timeout(10);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        // Unhandled lets the normal routing go on; this hook only notes the time for the logger.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Server", "quillow-devnet");
    });
    server.set_error_handler([face](const httplib::Request& req, httplib::Response& res) {
        // Error answers that a route wrote itself, by graphError or problem, already have a body
        // and are kept.
        if (!res.body.empty()) return;
        if (face == "graph") {
            // An unknown path on the Graph face answers 400 instead of 404; other statuses stay.
            graphError(res, res.status == 404 ? 400 : res.status, "Unknown path components: " + req.path,
                       "OAuthException", 2500);
        } else if (face == "push") {
            res.set_content(R"({"status_code":210,"status_message":"Unknown method","response":null})", "application/json");
        } else {
            // The path comes from the caller, so it is escaped before it goes into the page.
            res.set_content(page("Not here", "<div class=\"card\"><h1>Not here</h1><p>Nothing lives at " +
                                                 html(req.path) + ".</p></div>"),
                            "text/html; charset=UTF-8");
        }
    });
    server.set_logger([face](const httplib::Request& req, const httplib::Response& res) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
        // The path only: queries and bodies carry tokens and secrets.
        char line[512];
        // Cutting the path at 200 characters leaves room in the buffer for the status, the time
        // and the line end.
        std::snprintf(line, sizeof line, "%s %s %.200s %d %.1fms\n", face.c_str(), req.method.c_str(), req.path.c_str(),
                      res.status, ms);
        // The line goes out in a single call, so lines of parallel requests do not run into each
        // other.
        std::fputs(line, stderr);
    });
}

}  // namespace

// The order is options, world, signals, binding, routes and threads, ready line, wait, stop.
// Failures before the threads start return 2; a requested stop returns 0.
int main(int argc, char** argv) {
    std::string worldFile = QUILLOW_DEVNET_WORLD;
    std::string settingsFile = QUILLOW_DEVNET_SETTINGS;
    Listen graph{"127.0.0.1", 8086}, push{"127.0.0.1", 8087}, store{"127.0.0.1", 8088}, web{"127.0.0.1", 8089};
    int64_t offset = 0;
    Lifetimes lifetimes;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Apart from help, the options all take a value, so it is fetched once here. A repeated
        // option overrides the earlier one.
        if (i + 1 >= argc) return fail(arg + " needs a value (see --help)");
        const std::string value = argv[++i];
        if (arg == "--world") worldFile = value;
        else if (arg == "--settings") settingsFile = value;
        else if (arg == "--graph" || arg == "--push" || arg == "--store" || arg == "--web") {
            // Refers to the chosen face's own entry, so parseListen writes straight into it.
            Listen& l = arg == "--graph" ? graph : arg == "--push" ? push : arg == "--store" ? store : web;
            if (!parseListen(value, l)) return fail(arg + " must be HOST:PORT, not " + value);
        } else if (arg == "--clock-offset") {
            if (!parseSeconds(value, offset, true)) return fail("--clock-offset must be a whole number of seconds");
        } else if (arg == "--token-lifetime") {
            if (!parseSeconds(value, lifetimes.shortToken, false)) return fail("--token-lifetime must be a positive whole number");
        } else if (arg == "--long-token-lifetime") {
            if (!parseSeconds(value, lifetimes.longToken, false)) return fail("--long-token-lifetime must be a positive whole number");
        } else {
            return fail("unknown option " + arg + " (see --help)");
        }
    }

    std::unique_ptr<World> world;
    try {
        // Both the settings and the world are read inside the try, so either failure ends in the
        // same one-line report. The pointer lets the world outlive the block.
        world = std::make_unique<World>(worldFile, readSettings(settingsFile));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    world->setClockOffset(offset);

    // Before the handlers are installed, because they write to this pipe.
    if (pipe(sigPipe) != 0) return fail("cannot set up signal handling");
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A client that hangs up early would otherwise end the process by SIGPIPE; now the write just
    // fails.
    signal(SIGPIPE, SIG_IGN);

    struct Face {
        const char* name;
        Listen listen;
        void (*routes)(httplib::Server&, Context&);
        httplib::Server server;
        std::thread thread;
    };
    // The addresses below are taken by index, so this order must match the one in Addresses. The
    // threads refer to these elements, which therefore stay in place until they are joined.
    Face faces[] = {{"graph", graph, addGraphRoutes, {}, {}},
                    {"push", push, addPushRoutes, {}, {}},
                    {"store", store, addStoreRoutes, {}, {}},
                    {"web", web, addWebRoutes, {}, {}}};
    // All faces are bound before any thread starts: a failure can still return simply, whereas
    // destroying a running std::thread would terminate the program. It also settles the free ports
    // before the addresses are built.
    for (Face& f : faces) {
        // A face takes its port back at once while connections of an earlier program (a play
        // that just ended, a soak's proxies) linger in TIME_WAIT; two listeners still cannot
        // share a port.
        f.server.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (f.listen.port == 0) {
            // Stores the port the system chose, so that the ready line and the links carry it
            // instead of 0.
            f.listen.port = f.server.bind_to_any_port(f.listen.host);
            if (f.listen.port <= 0) return fail(std::string("cannot listen on ") + f.listen.host + " (" + f.name + ")");
        } else if (!f.server.bind_to_port(f.listen.host, f.listen.port)) {
            return fail(std::string("cannot listen on ") + f.listen.host + ":" + std::to_string(f.listen.port) + " (" +
                        f.name + "): the port is taken or the address is not this machine's");
        }
    }
    auto address = [](const Listen& l) {
        const std::string host = l.host.find(':') != std::string::npos ? "[" + l.host + "]" : l.host;
        return "http://" + host + ":" + std::to_string(l.port);
    };
    // Routes keep a reference to this context, and it refers to the world, so both must live until
    // the threads are joined.
    Context context{*world,
                    {address(faces[0].listen), address(faces[1].listen), address(faces[2].listen), address(faces[3].listen)},
                    lifetimes};
    for (Face& f : faces) {
        prepare(f.server, f.name);
        // Routes go in before the thread starts, since the server reads its handler lists without
        // a lock while serving.
        f.routes(f.server, context);
        f.thread = std::thread([&f] { f.server.listen_after_bind(); });
    }
    // Ready only once every face accepts: a stop asked for before a face's loop had begun
    // would not reach that face, and it would wait for connections for ever.
    for (Face& f : faces) {
        while (!f.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // endl also flushes, so a program reading this through a pipe sees the line at once.
    std::cout << "quillow-devnet ready graph=" << context.addresses.graph << " push=" << context.addresses.push
              << " store=" << context.addresses.store << " web=" << context.addresses.web << std::endl;

    char c;
    // A signal may interrupt the read; the retry then finds the byte the handler wrote. A signal
    // that came earlier is not lost either, as its byte waits in the pipe.
    while (read(sigPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    std::cerr << "quillow-devnet: stopping\n";
    // All faces are told to stop before any is waited for, so they finish side by side.
    for (Face& f : faces) f.server.stop();
    for (Face& f : faces) f.thread.join();
    return 0;
}
