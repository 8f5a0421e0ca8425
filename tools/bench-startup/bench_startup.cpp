// bench_startup: the first frame and the longest frames of a windowed run whose backend does
// not answer. The backend's address is a loopback port whose queue of connections is full, so
// a connection attempt there neither succeeds nor is refused: it waits, as on a network that
// drops every packet. The loop is the host's own (events, then a frame every 1000/60 ms).
//
//   bench_startup [--runs N] [--refused] [--idle S] [--fullscreen] [--every-frame]
//                 [--renderer auto|software]
//
//   --refused      the backend's port refuses at once instead of staying silent (the
//                  game's own start-up, without waiting on the network)
//   --idle S       after start-up, S seconds on the home screen untouched: the share of a
//                  core the process takes (all its threads), and the frames drawn a second
//   --fullscreen   the window covers the whole display
//   --every-frame  draw every frame even when it shows what is already there (as the window
//                  did before it compared frames), to compare
//   --renderer     the window's renderer choice (default auto, as the game's own default)
//
// It also reports the process's peak resident memory.
//
// For each run it reports, in milliseconds of real time:
//   first frame    from the start of the process's work (before the window opens) to the first
//                  frame shown; and from the game's start to it;
//   start-up       the longest wait between two frames shown over the first 3 s, and when the
//                  frame that ended it was shown;
//   resume         a player in social mode returns from the background: the time from the
//                  return to the first frame shown, and the longest wait between frames over the
//                  2 s after it.
// Without a display it uses SDL's dummy video driver (no pixels reach a screen; the drawing
// and the waiting are the same).

#include <SDL.h>
#include <arpa/inet.h>
#include <sys/resource.h>
#include <time.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/utcTime.hpp"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point t) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

// A loopback port that takes no connection: it listens with a queue of one, and the queue is
// filled by a connection of our own that is never accepted. Further SYNs are dropped.
class SilentPort {
public:
    SilentPort() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 0) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&a), len) != 0) port_ = 0;
    }
    ~SilentPort() {
        if (filler_ >= 0) ::close(filler_);
        if (listen_ >= 0) ::close(listen_);
    }
    int port() const { return port_; }

private:
    int listen_ = -1, filler_ = -1, port_ = 0;
};

struct Frames {
    std::vector<double> shown;  // ms since the process's work began, one per frame shown
    // The longest wait between two frames shown in [from, to); the time before the first of
    // them counts from `from`. `endedAt` gets the time of the frame that ended it.
    double longestGap(double from, double to, double* endedAt = nullptr) const {
        double last = from, longest = 0;
        for (double t : shown) {
            if (t < from) continue;
            if (t >= to) break;
            if (t - last > longest) {
                longest = t - last;
                if (endedAt) *endedAt = t;
            }
            last = t;
        }
        return longest;
    }
    double firstAfter(double t) const {
        for (double s : shown)
            if (s >= t) return s - t;
        return -1;
    }
};

struct Run {
    double firstFrame = -1, firstFrameFromGame = -1, startupLongest = -1, startupLongestAt = -1, resumeFirst = -1,
           resumeLongest = -1;
    double idleShare = -1, idleDrawn = -1;  // share of a core, frames drawn a second
    bool ok = false;
};

struct Options {
    int runs = 3;
    bool refused = false, fullscreen = false, everyFrame = false;
    double idleSeconds = 0;
    engine::Window::RendererChoice renderer = engine::Window::RendererChoice::automatic;
};

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A loopback port that refuses every connection: bound, never listened on.
int refusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);  // the socket stays open (and unlistened) until the process ends
}

// The host's loop for `ms` of real time: events, and a frame whenever one is due. Answers
// how many frames were drawn (the others would have shown the same pixels).
int loop(engine::Platform& p, Steady::time_point origin, Frames& frames, double ms, bool everyFrame = false) {
    int drawn = 0;
    constexpr double kFrameMs = 1000.0 / 60.0;
    const double end = msSince(origin) + ms;
    double next = msSince(origin);
    while (msSince(origin) < end) {
        SDL_Event e;
        const int timeout = static_cast<int>(std::max(0.0, next - msSince(origin)));
        if (SDL_WaitEventTimeout(&e, timeout)) {
            while (SDL_PollEvent(&e)) {
            }
        }
        const double now = msSince(origin);
        if (now >= next) {
            p.frame(false);
            if (everyFrame) p.window()->damage();
            if (p.render()) ++drawn;
            frames.shown.push_back(msSince(origin));
            next += kFrameMs;
            if (next < now) next = now + kFrameMs;
        }
    }
    return drawn;
}

Run runOnce(int port, const fs::path& dataDir, const Options& o) {
    Run r;
    const Steady::time_point origin = Steady::now();
    engine::PlatformOptions po;
    po.directories = engine::Directories::fromEnvironment(dataDir);
    po.renderer = o.renderer;
    std::string error;
    auto platform = engine::Platform::windowed(po, error);
    if (!platform) {
        std::fprintf(stderr, "bench_startup: no window: %s\n", error.c_str());
        return r;
    }
    game::BuildSettings settings = game::buildSettingsFor(game::editionFor(po.device));
    settings.backend.scheme = "http";
    settings.backend.host = "127.0.0.1";
    settings.backend.port = port;
    const double gameStart = msSince(origin);
    if (o.fullscreen) {
        platform->window()->setFullscreen(true);
        platform->window()->layout(platform->metrics());
    }
    auto g = std::make_shared<game::Game>(*platform, game::GameOptions{.buildSettings = settings});
    g->start();
    platform->start();
    Frames frames;
    loop(*platform, origin, frames, 3000);
    if (frames.shown.empty() || !g->playerDetails()) return r;
    r.firstFrame = frames.shown.front();
    r.firstFrameFromGame = frames.shown.front() - gameStart;
    r.startupLongest = frames.longestGap(0, 3000, &r.startupLongestAt);
    if (o.idleSeconds > 0) {
        // Pending window events (the full screen's new size) first.
        Frames idle;
        loop(*platform, origin, idle, 500);
        const double cpu0 = cpuMs(), wall0 = msSince(origin);
        const int drawn = loop(*platform, origin, idle, o.idleSeconds * 1000, o.everyFrame);
        const double wall = msSince(origin) - wall0;
        r.idleShare = (cpuMs() - cpu0) / wall;
        r.idleDrawn = drawn * 1000.0 / wall;
    }

    // A player in social mode with a token that is still good returns from the background.
    game::PlayerDetails& profile = *g->playerDetails();
    profile.usingFacebook = true;
    profile.facebookToken = "EAAbench";
    profile.facebookTokenExpiry = g->utcTime().getUtcTime() + 3600;
    platform->suspend();
    const double resumedAt = msSince(origin);
    platform->resume();
    loop(*platform, origin, frames, 2000);
    r.resumeFirst = frames.firstAfter(resumedAt);
    r.resumeLongest = frames.longestGap(resumedAt, resumedAt + 2000);
    r.ok = true;
    platform->exit();
    g.reset();
    platform.reset();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) o.runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) o.idleSeconds = std::max(0.0, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--refused") == 0) o.refused = true;
        else if (std::strcmp(argv[i], "--fullscreen") == 0) o.fullscreen = true;
        else if (std::strcmp(argv[i], "--every-frame") == 0) o.everyFrame = true;
        else if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc) {
            const std::string k = argv[++i];
            o.renderer = k == "software" ? engine::Window::RendererChoice::software
                                         : engine::Window::RendererChoice::automatic;
        }
    }
    const int runs = o.runs;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    SilentPort silent;
    if (silent.port() == 0) {
        std::fprintf(stderr, "bench_startup: cannot set up the silent port\n");
        return 1;
    }
    const int port = o.refused ? refusedPort() : silent.port();
    engine::LogCapture quiet;  // the game's log lines would drown the figures
    std::printf("%-4s %12s %12s %14s %10s %14s %14s %11s %11s\n", "run", "first frame", "from game", "start-up max",
                "(at)", "resume first", "resume max", "idle core", "idle fps");
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        char dir[] = "/tmp/bench-startup-XXXXXX";
        if (!::mkdtemp(dir)) return 1;
        Run r = runOnce(port, dir, o);
        std::error_code ec;
        fs::remove_all(dir, ec);
        ok = ok && r.ok;
        std::printf("%-4d %12.1f %12.1f %14.1f %10.0f %14.1f %14.1f %10.1f%% %11.1f\n", i + 1, r.firstFrame,
                    r.firstFrameFromGame, r.startupLongest, r.startupLongestAt, r.resumeFirst, r.resumeLongest,
                    r.idleShare * 100, r.idleDrawn);
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak resident memory: %.1f MB\n", ru.ru_maxrss / 1024.0);
    SDL_Quit();
    return ok ? 0 : 1;
}
