#pragma once
// The headless runner for tests and scripted runs: a headless Platform stepped in frames of
// 1000/60 ms of virtual time, with touches in content units, the back key, lifecycle events,
// screenshots, and helpers that find what a player would see on the stage.
//
//   Headless h({.device = profile});
//   h.start([](Platform& p) { return std::make_shared<Game>(p); });
//   h.advance(600);
//   ASSERT_TRUE(h.tapText("PLAY"));

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/app/seen.hpp"

namespace engine {

struct HeadlessOptions {
    DeviceProfile device = defaultDeviceProfile();
    /// Documents and temporary folders go under this folder; absent makes a fresh folder that
    /// is removed when the runner goes.
    std::optional<std::filesystem::path> dataDir{};
    /// The documents folder itself (as the host's --data-dir gives it), over dataDir's.
    std::optional<std::filesystem::path> documentsDir{};
    /// The folder holding assets/; absent takes the build's own asset tree.
    std::optional<std::filesystem::path> resourceDir{};
    uint64_t seed = 0;
    /// Where relative screenshot paths go; absent: the current folder.
    std::optional<std::filesystem::path> screenshotDir{};
};

class Headless {
public:
    using StartFunction = std::function<std::shared_ptr<void>(Platform&)>;

    explicit Headless(HeadlessOptions options = {});
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    Platform& platform() { return *platform_; }
    /// Runs `start` (the game's start function; what it answers lives as long as the runner),
    /// sends the start event and steps one frame.
    void start(const StartFunction& start);

    /// One frame: lets HTTP requests in flight progress briefly (so loopback replies land in a
    /// definite frame), moves the virtual clock to the next frame time and steps the platform.
    void frame();
    /// Steps frames until at least `ms` milliseconds of virtual time have passed. While the
    /// app is suspended it moves only the world's time on, at once and without frames: the
    /// wall clock goes `ms` forward, the app's millisecond clock stays where it stopped.
    void advance(int64_t ms);
    /// The app's milliseconds since start-up (they stand still while it is suspended).
    int64_t now() const;

    /// A touch down and up at the content point, with a frame between.
    void tap(double x, double y);
    void down(double x, double y);
    void move(double x, double y);
    void up(double x, double y);
    /// A mouse pointer resting at the content point (nothing: it left the window), a frame.
    void hover(std::optional<Point> p);
    /// The back key: pressed, a frame, released.
    void back();
    /// Any key by name, pressed and released.
    void key(const std::string& name);
    /// The app goes to the background (and a frame passes) / comes back (and one passes).
    void suspend();
    void resume();

    /// A screenshot of the stage (see Platform::screenshot).
    std::optional<std::filesystem::path> screenshot(const std::filesystem::path& path);
    /// The stage drawn now.
    std::shared_ptr<Bitmap> capture();

    /// Every shown object with a text, front-most last, inside the visible screen.
    std::vector<SeenObject> visibleTexts();
    /// The front-most shown object whose text equals `text` (or, with `partial`, contains it).
    std::optional<SeenObject> findText(std::string_view text, bool partial = false);
    /// Taps the centre of the text's object; false when no such text is shown.
    bool tapText(std::string_view text);
    /// Shown objects whose name is `name` (DisplayObject::name, scene views are named after
    /// their scene).
    std::vector<SeenObject> findNamed(std::string_view name);

private:
    std::unique_ptr<Platform> platform_;
    std::shared_ptr<void> app_;
    std::optional<std::filesystem::path> ownedDir_;
    int64_t frames_ = 0;
    int64_t skippedMs_ = 0;  // world time passed without frames while suspended
};

}  // namespace engine
