/*
 * Drives an app without a window, on a virtual clock that moves only when told to. start() builds
 * the app and runs the first frame; after that each input call passes its event to the platform
 * and runs a frame, so the app has reacted by the time the call returns. Frames move time on by a
 * sixtieth of a second, while advance() either runs many of them or, for a suspended app, jumps
 * the clock.
 */
#include "engine/app/headless.hpp"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "engine/core/clock.hpp"

namespace engine {

namespace fs = std::filesystem;

namespace {
// Real time a frame may spend letting HTTP requests in flight finish.
constexpr int kHttpWaitMs = 50;
// And network checks: a loopback port accepts or refuses within the connect itself, so a
// check still under way after this is one that waits for its time-out.
constexpr int kProbeWaitMs = 10;

// Process id and counter keep runners apart, both within a process and between running ones. Ids
// get reused, so leftovers under the same name are cleared first.
fs::path freshDir() {
    static std::atomic<int> n{0};
    fs::path p = fs::temp_directory_path() / ("quillow-headless-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p, ec);
    return p;
}

}  // namespace

Headless::Headless(HeadlessOptions options) {
    fs::path dataRoot;
    if (options.dataDir) {
        dataRoot = *options.dataDir;
    } else {
        // Set only for a directory made here; the destructor deletes what ownedDir_ names, so a
        // caller's dataDir must never end up in it.
        ownedDir_ = freshDir();
        dataRoot = *ownedDir_;
    }
    fs::path resource = options.resourceDir.value_or(fs::path(QUILLOW_DEFAULT_ASSET_DIR).parent_path());
    PlatformOptions po;
    po.device = options.device;
    po.directories = Directories::under(dataRoot, resource);
    if (options.documentsDir) {
        // Has to follow Directories::under(), which assigns the whole set and would overwrite this
        // choice.
        po.directories.documents = *options.documentsDir;
        std::error_code ec;
        fs::create_directories(po.directories.documents, ec);
    }
    po.seed = options.seed;
    po.screenshotDir = options.screenshotDir.value_or(fs::path("."));
    platform_ = Platform::headless(std::move(po));
}

Headless::~Headless() {
    if (platform_) platform_->exit();
    app_.reset();  // the game goes before the platform it uses
    platform_.reset();
    if (ownedDir_) {
        std::error_code ec;
        fs::remove_all(*ownedDir_, ec);
    }
}

void Headless::start(const StartFunction& start) {
    // The app exists before the platform starts and before the first frame runs.
    if (start) app_ = start(*platform_);
    platform_->start();
    frame();
}

void Headless::frame() {
    Http& http = platform_->http();
    if (http.busy()) {
        SystemClock real;
        while (http.busy() && real.millis() < kHttpWaitMs) http.wait(static_cast<int>(kHttpWaitMs - real.millis()));
    }
    Probes& probes = platform_->probes();
    if (probes.busy()) {
        SystemClock real;
        while (probes.busy() && real.millis() < kProbeWaitMs) probes.wait(static_cast<int>(kProbeWaitMs - real.millis()));
    }
    ++frames_;
    // Worked out from the frame total rather than by adding a rounded step, so no error builds up:
    // frames 1, 2 and 3 fall at 16, 33 and 50 ms, and frame 60 at exactly 1000.
    int64_t t = skippedMs_ + frames_ * 1000 / 60;
    VirtualClock& vc = *platform_->virtualClock();
    vc.advance(t - vc.millis());
    platform_->frame(false);
}

void Headless::advance(int64_t ms) {
    if (platform_->suspended()) {
        // A frozen app has nothing to step: the world outside moves on at once.
        if (ms > 0) {
            platform_->virtualClock()->advance(ms);
            // Keeps frame() in line with the jump. After 60 frames and 5000 ms suspended, frame 61
            // lands at 5000 + 1016 = 6016, a step of 16; without this its target would lie behind
            // the clock.
            skippedMs_ += ms;
        }
        return;
    }
    // Whole frames only, so the end may be overshot: 20 ms from time 0 takes two frames and stops
    // at 33.
    int64_t end = now() + ms;
    while (now() < end && !platform_->exitRequested()) frame();
}

int64_t Headless::now() const { return platform_->clock().millis(); }

void Headless::down(double x, double y) {
    platform_->touch(TouchPhase::began, x, y);
    frame();
}

void Headless::move(double x, double y) {
    platform_->touch(TouchPhase::moved, x, y);
    frame();
}

void Headless::up(double x, double y) {
    platform_->touch(TouchPhase::ended, x, y);
    frame();
}

void Headless::hover(std::optional<Point> p) {
    platform_->pointer(p);
    frame();
}

// Press and release fall in separate frames, so the app gets to see the finger down; key() does
// the same.
void Headless::tap(double x, double y) {
    down(x, y);
    up(x, y);
}

void Headless::back() { key("back"); }

void Headless::key(const std::string& name) {
    platform_->key(name, KeyEvent::Phase::down);
    frame();
    platform_->key(name, KeyEvent::Phase::up);
    frame();
}

void Headless::suspend() {
    platform_->suspend();
    frame();
}

void Headless::resume() {
    platform_->resume();
    frame();
}

std::optional<fs::path> Headless::screenshot(const fs::path& path) { return platform_->screenshot(path); }

std::shared_ptr<Bitmap> Headless::capture() { return platform_->capture(); }

std::vector<SeenObject> Headless::visibleTexts() { return engine::visibleTexts(*platform_); }

std::optional<SeenObject> Headless::findText(std::string_view text, bool partial) {
    return engine::findText(*platform_, text, partial);
}

bool Headless::tapText(std::string_view text) {
    auto seen = findText(text);
    // When the text is not found, no input is sent and no frame runs.
    if (!seen) return false;
    Point c = seen->centre();
    tap(c.x, c.y);
    return true;
}

std::vector<SeenObject> Headless::findNamed(std::string_view name) { return engine::findNamed(*platform_, name); }

}  // namespace engine
