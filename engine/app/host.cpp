#include "engine/app/host.hpp"

#include <SDL.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "engine/app/headless.hpp"
#include "engine/app/platform.hpp"
#include "engine/app/script.hpp"
#include "engine/app/window_lifecycle.hpp"
#include "engine/core/log.hpp"
#include "engine/system/files.hpp"

namespace engine {

namespace fs = std::filesystem;

// The parser does not read this list, so an option added to parseHostOptions needs its line here
// too.
std::vector<std::string> hostHelp() {
    return {
        "Usage: quillow-bingo [options]",
        "  --help                 show these options and stop",
        "  --device NAME          report the device of devices/NAME.json (default: the simulator)",
        "  --data-dir DIR         keep the player's documents (profile, scores) in DIR",
        "  --headless             run without a window: virtual clock, software drawing, recorded sound",
        "  --script FILE          with --headless: the commands to run (wait, tap, back, screenshot, ...)",
        "  --screenshot-dir DIR   where screenshots go (F12 in a window, 'screenshot' in a script)",
        "  --seed N               seed the random generator with N",
        "  --autoplay [N]         a stand-in player plays N games (without N: without end), in a window or headless",
        "  --renderer KIND        auto, software or accelerated drawing in a window (default auto)",
        "  --resource-dir DIR     read the game's assets/ from DIR",
        "  --devices-dir DIR      read device profiles from DIR",
        "Keys in a window: Escape or Backspace = back, Enter or Space = a dialog's tick, F11 = full screen,",
        "F12 = screenshot.",
    };
}

// Reads left to right and stops at the first error, leaving the later arguments unread. The result
// is usable only while error is empty; help is the exception, as runHost looks at it first.
HostOptions parseHostOptions(const std::vector<std::string>& args) {
    HostOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            // An argument starting with "--" is taken as the next option, so "--data-dir
            // --headless" reports a missing value instead of naming a folder "--headless".
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                o.error = a + " needs a value";
                return;
            }
            // Moves the loop's own index on, so the value is not read again as an option.
            out = args[++i];
        };
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--device") value(o.device);
        else if (a == "--data-dir") value(o.dataDir);
        else if (a == "--script") value(o.script);
        else if (a == "--screenshot-dir") value(o.screenshotDir);
        else if (a == "--resource-dir") value(o.resourceDir);
        else if (a == "--devices-dir") value(o.devicesDir);
        else if (a == "--renderer") {
            value(o.renderer);
            if (o.error.empty() && o.renderer != "auto" && o.renderer != "software" && o.renderer != "accelerated")
                o.error = "--renderer takes auto, software or accelerated";
        } else if (a == "--seed") {
            std::string s;
            value(s);
            uint64_t n = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
            // The whole text must be digits: "12x" stops at x and is refused, as are "-1" and a
            // number beyond 64 bits. A missing value keeps its earlier message.
            if (o.error.empty() && (ec != std::errc() || p != s.data() + s.size())) o.error = "--seed takes a whole number";
            else o.seed = n;
        } else if (a == "--autoplay") {
            o.autoplay = true;
            // The count is optional, but a following word without "--" is always taken as the
            // count, so "--autoplay fast" is an error.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                const std::string& s = args[++i];
                int64_t n = 0;
                auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
                if (ec != std::errc() || p != s.data() + s.size() || n < 1) o.error = "--autoplay takes a number of games, 1 or more";
                else o.autoplayGames = n;
            }
        } else {
            o.error = "unknown option " + a;
        }
        if (!o.error.empty()) break;
    }
    // Combinations are checked after the loop because the options may come in any order.
    if (o.error.empty() && !o.script.empty() && !o.headless) o.error = "--script needs --headless";
    if (o.error.empty() && o.autoplay && !o.script.empty()) o.error = "--autoplay plays without a script";
    if (o.error.empty() && o.headless && o.script.empty() && !o.autoplay) o.error = "--headless needs --script FILE or --autoplay";
    return o;
}

namespace {

// A variable that is set but empty counts as unset.
bool hasDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;  // the caller chose a driver (dummy, offscreen, ...)
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void noDisplay(const std::string& why) {
    log("No display: there is no screen here to open the game's window on" + (why.empty() ? "" : " (" + why + ")") +
        ".");
    log("Run it without a window instead: quillow-bingo --headless --script FILE");
    log("(a script of commands such as 'wait 500', 'tap 160 240', 'back', 'screenshot shot.png'; see --help)");
}

// Gives the key names the platform dispatches: SDL's name in lower case without spaces, so "Left
// Shift" becomes "leftshift". Escape, Backspace and the Android back key all become "back".
std::string keyName(SDL_Keycode k) {
    if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) return "back";
    std::string n = SDL_GetKeyName(k);
    std::string out;
    for (char c : n) {
        if (c == ' ') continue;
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char can hold in a non-ASCII name.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The name is relative, so Platform::screenshot puts it in the screenshot folder.
std::string stamp(const Clock& c) {
    CalendarTime t = localCalendar(c.wallSeconds());
    char buf[64];
    std::snprintf(buf, sizeof buf, "screenshot-%04d%02d%02d-%02d%02d%02d.png", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// mouseDown lives in runWindowed and stays true between events while a left press is being
// followed.
void handleEvent(Platform& p, const SDL_Event& e, bool& mouseDown) {
    Window& w = *p.window();
    switch (e.type) {
        case SDL_QUIT: p.requestExit(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) w.layout(p.metrics());
            // Damage makes the next render draw even when the stage has not changed; otherwise it
            // would skip a frame equal to the one last shown.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) w.damage();
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) p.pointer(std::nullopt);
            // Minimise/hide and restore/show are the background and the return; focus is not.
            applyWindowEvent(p, e.window.event);
            // Must follow applyWindowEvent, so a suspension made just now counts. Suspending
            // cancels the stage's touch, and later motion must not carry on with it.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || p.suspended()) mouseDown = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                Point c = w.windowToContent(e.button.x, e.button.y);
                mouseDown = true;
                p.touch(TouchPhase::began, c.x, c.y);
            }
            break;
        case SDL_MOUSEMOTION: {
            Point c = w.windowToContent(e.motion.x, e.motion.y);
            // A finger on a touch screen arrives as a mouse too; it must not light buttons.
            if (e.motion.which != SDL_TOUCH_MOUSEID) p.pointer(c);
            if (mouseDown) p.touch(TouchPhase::moved, c.x, c.y);
            break;
        }
        case SDL_MOUSEBUTTONUP:
            // A release without a followed press is dropped, such as one whose press was given up
            // when the window lost focus.
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                Point c = w.windowToContent(e.button.x, e.button.y);
                mouseDown = false;
                p.touch(TouchPhase::ended, c.x, c.y);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key reaches the game as one down and one up.
            if (e.key.repeat) break;
            SDL_Keycode k = e.key.keysym.sym;
            bool down = e.type == SDL_KEYDOWN;
            // F11 and F12 belong to the host: they act on the press, and the release is swallowed
            // too, so the game sees neither.
            if (k == SDLK_F11) {
                if (down) p.setFullScreen(!w.fullscreen());
                break;
            }
            if (k == SDLK_F12) {
                if (down) p.screenshot(stamp(p.clock()));
                break;
            }
            p.key(keyName(k), down ? KeyEvent::Phase::down : KeyEvent::Phase::up);
            break;
        }
        default: break;
    }
}

// The data folder is passed as the documents folder itself, not as the parent of one. Without a
// seed the run uses 0 and so repeats, while a windowed platform seeds itself from the wall clock.
HeadlessOptions headlessOptions(const HostOptions& o, const DeviceProfile& device,
                                const std::optional<fs::path>& resourceDir) {
    HeadlessOptions ho;
    ho.device = device;
    if (!o.dataDir.empty()) ho.documentsDir = fs::path(o.dataDir);
    ho.resourceDir = resourceDir;
    ho.seed = o.seed.value_or(0);
    if (!o.screenshotDir.empty()) ho.screenshotDir = fs::path(o.screenshotDir);
    return ho;
}

int runWindowed(Platform& p, AutoPlayer* player) {
    constexpr double kFrameMs = 1000.0 / 60.0;
    bool mouseDown = false;
    // Kept as a double because a frame lasts 16.67 ms: from 0, frames fall due at 16.67, 33.33 and
    // 50, and whole milliseconds would drift.
    double nextFrame = static_cast<double>(p.clock().millis());
    while (!p.exitRequested()) {
        double now = static_cast<double>(p.clock().millis());
        // Sleep in SDL until an event comes or the next frame is due: no busy spinning.
        int timeout = static_cast<int>(std::ceil(std::max(0.0, nextFrame - now)));
        // Suspended, the app is frozen (its clock too): only an event can wake it.
        if (p.suspended()) timeout = 250;
        // The wait was rounded up so as not to wake early: with 11.67 ms left it is 12, where 11
        // would end just before the frame is due.
        SDL_Event e;
        if (player) {
            if (player->finished()) break;
            // The frame branch below is skipped while suspended, so without this the player would
            // get no turn until something else resumed the app.
            if (p.suspended()) player->step();
        }
        if (SDL_WaitEventTimeout(&e, timeout)) {
            handleEvent(p, e, mouseDown);
            while (SDL_PollEvent(&e)) handleEvent(p, e, mouseDown);
        }
        // Read again, since waiting and handling events took time; those events may also have
        // suspended the app or asked it to exit.
        now = static_cast<double>(p.clock().millis());
        if (now >= nextFrame && !p.exitRequested() && !p.suspended()) {
            if (player) player->step();
            p.frame();
            // Counts from the due time, not from now, so small delays do not add up. After a stall
            // with nextFrame at 100 and now at 400, the next frame is due at 416.67.
            nextFrame += kFrameMs;
            // After a stall, start the rhythm afresh rather than racing to catch up.
            if (nextFrame < now) nextFrame = now + kFrameMs;
        }
    }
    p.exit();
    // A run closed before the player finishes ends with 0, not the player's code.
    return player && player->finished() ? player->exitCode() : 0;
}

}  // namespace

int runHost(int argc, char** argv, const StartFunction& start, const AutoplayFactory& autoplay) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    HostOptions o = parseHostOptions(args);
    if (o.help) {
        for (const auto& l : hostHelp()) log(l);
        return 0;
    }
    // Checked here because the parser does not know whether the program supplied a factory.
    if (o.error.empty() && o.autoplay && !autoplay) o.error = "--autoplay is not offered by this program";
    if (!o.error.empty()) {
        log("quillow-bingo: " + o.error + " (see --help)");
        return 2;
    }
    const AutoplayOptions autoplayOptions{.games = o.autoplayGames, .seed = o.seed.value_or(0)};

    DeviceProfile device = defaultDeviceProfile();
    if (!o.device.empty()) {
        fs::path dir = o.devicesDir.empty() ? fs::path(QUILLOW_DEFAULT_DEVICE_DIR) : fs::path(o.devicesDir);
        DeviceProfileResult r = loadDeviceProfile(o.device, dir);
        if (!r.profile) {
            log("quillow-bingo: " + r.error);
            return 2;
        }
        device = *r.profile;
    }
    // Done before either kind of platform is built, so start-up code already runs in the profile's
    // time zone.
    if (!device.timeZone.empty()) setTimeZone(device.timeZone);
    std::optional<fs::path> resourceDir;
    if (!o.resourceDir.empty()) resourceDir = fs::path(o.resourceDir);

    if (o.headless && o.autoplay) {
        Headless h(headlessOptions(o, device, resourceDir));
        h.start(start);
        // Declared after the runner, so it is destroyed first, while the platform it was given
        // still exists.
        auto player = autoplay(h.platform(), autoplayOptions);
        return runAutoplay(h, *player);
    }
    if (o.headless) {
        std::optional<std::string> text = Files::read(o.script);
        if (!text) {
            log("quillow-bingo: cannot read the script " + o.script);
            return 2;
        }
        // The whole script is parsed before the game is built, so a mistake in its last line stops
        // the run with 2 before any command runs. A script that fails while running gives 1.
        ParsedScript script = parseScript(*text, o.script);
        if (!script.error.empty()) {
            log("quillow-bingo: " + script.error);
            return 2;
        }
        Headless h(headlessOptions(o, device, resourceDir));
        h.start(start);
        bool ok = runScript(h, script.commands);
        return ok ? 0 : 1;
    }

    if (!hasDisplay()) {
        noDisplay("");
        return 1;
    }
    PlatformOptions po;
    po.device = device;
    po.directories = Directories::fromEnvironment(
        o.dataDir.empty() ? std::nullopt : std::optional<fs::path>(o.dataDir), resourceDir);
    // Passed on still optional: when absent, the platform picks a seed from the wall clock, though
    // the player's own seed is then 0.
    po.seed = o.seed;
    if (o.renderer == "software") po.renderer = Window::RendererChoice::software;
    if (o.renderer == "accelerated") po.renderer = Window::RendererChoice::accelerated;
    if (!o.screenshotDir.empty()) po.screenshotDir = o.screenshotDir;
    std::string error;
    auto platform = Platform::windowed(po, error);
    if (!platform) {
        noDisplay(error);
        return 1;
    }
    std::shared_ptr<void> app = start ? start(*platform) : nullptr;
    startInWindow(*platform);
    std::unique_ptr<AutoPlayer> player = o.autoplay ? autoplay(*platform, autoplayOptions) : nullptr;
    int code = runWindowed(*platform, player.get());
    // Released by hand, because as locals they would outlive SDL_Quit. The player and the game go
    // before the platform, and the platform closes its window while SDL is still up.
    player.reset();
    app.reset();
    platform.reset();
    SDL_Quit();
    return code;
}

}  // namespace engine
