#pragma once
// The platform: owns every service the game uses and hands each out by reference. A normal
// run has a window, the system clock and SDL_mixer; a headless one (tests, scripted runs) has
// a virtual clock, the software renderer, recording audio and record-only platform actions.
//
// The frame (frame()): HTTP completions, audio completions, due timers, tweens, queued scene
// changes, drawing, then the network checks (answers, and the checks asked for during the
// frame begin). Input and lifecycle events arrive between frames.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/desktop_settings.hpp"
#include "engine/app/metrics.hpp"
#include "engine/app/window.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/events.hpp"
#include "engine/core/random.hpp"
#include "engine/core/timers.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/stage.hpp"
#include "engine/input/keys.hpp"
#include "engine/net/http.hpp"
#include "engine/net/probe.hpp"
#include "engine/scene/scene_manager.hpp"
#include "engine/services/social_client.hpp"
#include "engine/system/alerts.hpp"
#include "engine/system/device.hpp"
#include "engine/system/files.hpp"
#include "engine/system/platform_actions.hpp"

namespace engine {

class Services;
class SoftRenderer;
class VirtualClock;

struct PlatformOptions {
    /// The window's icon, under the resource folder (rendered from the art by the build).
    static constexpr const char* kWindowIcon = "assets/icon/window.png";

    DeviceProfile device = defaultDeviceProfile();
    Directories directories{};
    /// Seeds the random generator; absent seeds it from the wall clock (0 when headless).
    std::optional<uint64_t> seed{};
    Window::RendererChoice renderer = Window::RendererChoice::automatic;
    /// Where screenshots with a relative path (and F12's) are written.
    std::filesystem::path screenshotDir = "screenshots";
    std::string title = "Quillow Bingo";
};

class Platform {
public:
    /// A platform without a window: virtual clock at 0 ms, software renderer of the device's
    /// screen size, RecordingAudio, record-only actions.
    static std::unique_ptr<Platform> headless(PlatformOptions options);
    /// A platform with a window; nullptr with the reason in `error` when no window can open.
    static std::unique_ptr<Platform> windowed(PlatformOptions options, std::string& error);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Clock& clock() { return *clock_; }
    Random& random() { return random_; }
    Timers& timers() { return timers_; }
    Events& events() { return events_; }
    Stage& stage() { return stage_; }
    /// The group that holds every scene and overlay (inside stage().root()). Layers the game
    /// keeps below every scene go before it, those above after it.
    Group& sceneLayer() { return *sceneLayer_; }
    SceneManager& scenes() { return *scenes_; }
    Audio& audio() { return *audio_; }
    Http& http() { return *http_; }
    /// Checks that a host can be reached, answered on later frames.
    Probes& probes() { return *probes_; }
    Files& files() { return files_; }
    const DeviceProfile& device() const { return device_; }
    PlatformActions& actions() { return *actions_; }
    Alerts& alerts() { return *alerts_; }
    /// The phone's social network client (its dialogs are drawn over everything, like alerts).
    SocialClient& social() { return *social_; }
    /// The stand-ins of the phone's own services: local and push notifications, analytics.
    Services& services() { return *services_; }
    const Metrics& metrics() const { return metrics_; }
    Resources& resources() { return *resources_; }
    Keys& keys() { return keys_; }
    Renderer& renderer() { return *renderer_; }
    bool isHeadless() const { return window_ == nullptr; }
    /// The desktop's own settings (sound, full screen), read from their file at start-up when
    /// the device has a keyboard (the desktop); a phone has neither and keeps the defaults.
    bool offersDesktopSettings() const { return device_.capabilities.keyboard; }
    const DesktopSettings& desktopSettings() const { return desktopSettings_; }
    /// Sound on or off: applies it and, on the desktop, saves it.
    void setSoundOn(bool on);
    /// Full screen or a window (the window follows when there is one); on the desktop, saved.
    void setFullScreen(bool on);
    /// The virtual clock of a headless platform (nullptr otherwise): the time of the world
    /// outside the app. clock() follows it, except that its millisecond clock stands still
    /// while the app is suspended.
    VirtualClock* virtualClock() { return virtual_; }
    Window* window() { return window_.get(); }

    /// One frame at the clock's current time (see the top of this file). While suspended,
    /// nothing runs and nothing is drawn. Draws when `draw` is true (the headless runner
    /// draws only for screenshots).
    void frame(bool draw = true);
    /// Draws the stage to the output and shows it, unless it would draw exactly what the
    /// output already shows (then nothing is drawn): answers whether it drew.
    bool render();

    /// A touch at content point (x, y).
    void touch(TouchPhase phase, double x, double y);
    /// A real mouse's pointer moved to content point `p`, or left the window (nothing). The
    /// button under it lights up; a phone's touches never do this.
    void pointer(std::optional<Point> p);
    /// A key event. While an alert is up, the back key cancels it, Enter or Space presses its
    /// first button and nothing else happens; while the social client's dialog is up, the
    /// back key cancels it and nothing else happens. Otherwise keys go to the key handlers; a
    /// back release that no handler takes leaves the app, as a phone does.
    void key(const std::string& name, KeyEvent::Phase phase);
    /// Lifecycle: each dispatches the "system" event of its type. suspend() also cancels a
    /// touch in progress and freezes the app as a phone freezes an app in the background
    /// until resume(): no frame runs (no timer, tween, completion or drawing), the sounds
    /// hold and the millisecond clock stands still, while the wall clock goes on. Each does nothing when
    /// the app is already in that state.
    void start();
    void suspend();
    void resume();
    bool suspended() const { return suspended_; }
    /// The window's focus came back: when a page was opened since the focus was last here,
    /// broadcasts lifecycle::returnedFromPage (once for those pages).
    void focusRegained();
    /// Asks the run to end (the host then sends the exit event and stops).
    void requestExit() { exitRequested_ = true; }
    bool exitRequested() const { return exitRequested_; }
    /// Sends the exit event (once).
    void exit();

    /// Draws the stage at the device's screen size and writes it as PNG; a relative path goes
    /// under the screenshot folder. Answers the file written, or nothing (with a log line).
    std::optional<std::filesystem::path> screenshot(const std::filesystem::path& path);
    /// Draws the stage at the device's screen size into a bitmap.
    std::shared_ptr<Bitmap> capture();

private:
    Platform(PlatformOptions options, bool headless);
    void dispatchLifecycle(std::string_view type);
    /// The last steps of both factories, once the renderer and the audio are in place:
    /// platform actions in `actionsMode`, HTTP, resources, the scene layer, alerts, the
    /// social client and the services.
    void setUpServices(PlatformActions::Mode actionsMode);

    PlatformOptions options_;
    DeviceProfile device_;
    Metrics metrics_;
    std::unique_ptr<Clock> sourceClock_;  // the system's clocks, or the virtual one
    std::unique_ptr<FreezableClock> clock_;  // what the app reads: frozen while suspended
    VirtualClock* virtual_ = nullptr;
    Random random_;
    Files files_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<SoftRenderer> offscreen_;
    Renderer* renderer_ = nullptr;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Http> http_;
    std::unique_ptr<Probes> probes_;
    std::unique_ptr<PlatformActions> actions_;
    Timers timers_;
    Events events_;
    Keys keys_;
    std::unique_ptr<Resources> resources_;
    Stage stage_;
    Group* sceneLayer_ = nullptr;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<Alerts> alerts_;
    std::unique_ptr<SocialClient> social_;
    std::unique_ptr<Services> services_;
    bool suspended_ = false;
    bool exitRequested_ = false;
    bool exited_ = false;
    bool screenKeptOn_ = false;
    size_t pagesSeen_ = 0;  // pages opened before the player was last back with the app
    std::optional<uint64_t> shown_;  // the signature of what the output shows
    DesktopSettings desktopSettings_;
};

}  // namespace engine
