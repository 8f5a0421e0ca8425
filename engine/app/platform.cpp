#include "engine/app/platform.hpp"

#include <SDL.h>

#include "engine/audio/mixer_audio.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/core/log.hpp"
#include "engine/display/draw_list.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/services/services.hpp"

namespace engine {

Platform::Platform(PlatformOptions options, bool headless)
    : options_(std::move(options)),
      device_(options_.device),
      metrics_(Metrics::letterbox(device_.screen.width, device_.screen.height)),
      files_(options_.directories) {
    // A save that was killed before its rename leaves a hidden temporary file for good.
    files_.removeLeftovers(files_.documentsDir());
    if (headless) {
        auto vc = std::make_unique<VirtualClock>();
        virtual_ = vc.get();
        sourceClock_ = std::move(vc);
    } else {
        sourceClock_ = std::make_unique<SystemClock>();
    }
    clock_ = std::make_unique<FreezableClock>(*sourceClock_);
    random_.seed(options_.seed.value_or(headless ? 0 : static_cast<uint64_t>(clock_->wallMillis())));
}

std::unique_ptr<Platform> Platform::headless(PlatformOptions options) {
    std::unique_ptr<Platform> p(new Platform(std::move(options), true));
    const Metrics& m = p->metrics_;
    p->offscreen_ = std::make_unique<SoftRenderer>(m.screenWidth, m.screenHeight);
    p->offscreen_->setView(m.contentToScreen());
    p->renderer_ = p->offscreen_.get();
    p->audio_ = std::make_unique<RecordingAudio>(*p->clock_);
    p->setUpServices(PlatformActions::Mode::recordOnly);
    return p;
}

std::unique_ptr<Platform> Platform::windowed(PlatformOptions options, std::string& error) {
    std::unique_ptr<Platform> p(new Platform(std::move(options), false));
    const Metrics& m = p->metrics_;
    p->window_ = Window::open(p->options_.title, m.screenWidth, m.screenHeight, p->options_.renderer, error);
    if (!p->window_) return nullptr;
    p->window_->layout(m);
    p->renderer_ = &p->window_->renderer();
    if (auto mixer = MixerAudio::open()) {
        p->audio_ = std::move(mixer);
    } else {
        log("Audio: no sound device; sounds are recorded, not played");
        p->audio_ = std::make_unique<RecordingAudio>(*p->clock_);
    }
    p->setUpServices(PlatformActions::Mode::launch);
    if (auto icon = Resources::decode(p->files_.resourceDir() / PlatformOptions::kWindowIcon)) {
        p->window_->setIcon(*icon);
    } else {
        log(std::string("Window: no icon at ") + PlatformOptions::kWindowIcon);
    }
    return p;
}

void Platform::setUpServices(PlatformActions::Mode actionsMode) {
    const Bounds visible{metrics_.leftX, metrics_.topY, metrics_.rightX, metrics_.bottomY};
    actions_ = std::make_unique<PlatformActions>(device_, actionsMode);
    http_ = std::make_unique<Http>();
    probes_ = std::make_unique<Probes>(*clock_);
    resources_ = std::make_unique<Resources>(files_.resourceDir(), metrics_.scale);
    // A window's pixels may be finer than the content units: text is rendered at its scale.
    if (window_) resources_->setTextScale(renderer_->pixelScale());
    sceneLayer_ = stage_.root().add<Group>();
    sceneLayer_->name = "scenes";
    scenes_ = std::make_unique<SceneManager>(*sceneLayer_);
    alerts_ = std::make_unique<Alerts>(stage_, *resources_, visible);
    social_ = std::make_unique<SocialClient>(device_, *clock_, timers_, random_, *http_, stage_, *resources_, *actions_,
                                            visible);
    if (offersDesktopSettings()) {
        desktopSettings_ = DesktopSettings::load(files_);
        audio_->setMuted(!desktopSettings_.sound);
        if (window_) window_->setFullscreen(desktopSettings_.fullScreen);
    }
    services_ = std::make_unique<Services>(Services::Context{.device = device_,
                                                             .files = files_,
                                                             .clock = *clock_,
                                                             .timers = timers_,
                                                             .events = events_,
                                                             .alerts = *alerts_,
                                                             .audio = *audio_,
                                                             .stage = stage_,
                                                             .resources = *resources_,
                                                             .actions = *actions_,
                                                             .visible = visible,
                                                             .appTitle = options_.title});
}

Platform::~Platform() {
    // Scenes and the objects on the stage go before the services they use.
    social_.reset();
    services_.reset();
    alerts_.reset();
    scenes_.reset();
    stage_.root().removeAll();
    stage_.system().removeAll();
    timers_.cancelAll();
}

void Platform::frame(bool draw) {
    if (!suspended_) {
        int64_t now = clock_->millis();
        http_->poll();
        audio_->update(now);
        timers_.update(now);
        stage_.tweens().update(now);
        scenes_->applyPending();
        // Things move under a still mouse: what it rests on may have changed.
        stage_.updateHover();
        if (window_ && actions_->screenKeptOn() != screenKeptOn_) {
            screenKeptOn_ = actions_->screenKeptOn();
            // Kept on is SDL's own default while video runs; the game may ask for either.
            if (screenKeptOn_) SDL_DisableScreenSaver();
        }
    }
    if (suspended_) return;
    if (draw) render();
    // After the drawing: a check asked for while this frame was made touches the network only
    // once the frame is on the screen, and its answer comes on a later frame.
    probes_->poll();
}

bool Platform::render() {
    const Bounds* screen = window_ ? &window_->screenArea() : nullptr;
    if (window_) resources_->setTextScale(renderer_->pixelScale());
    // What would be drawn, summed up: a frame like the one on show needs no drawing.
    DrawList list(renderer_->outputWidth(), renderer_->outputHeight(), renderer_->view());
    stage_.draw(list, screen);
    if (window_ && window_->takeDamage()) shown_.reset();
    if (shown_ == list.signature()) return false;
    if (!renderer_->play(list)) stage_.draw(*renderer_, screen);
    if (window_) window_->present();
    else renderer_->present();
    shown_ = list.signature();
    return true;
}

void Platform::touch(TouchPhase phase, double x, double y) {
    if (suspended_) return;
    stage_.touch(phase, x, y);
}

void Platform::setSoundOn(bool on) {
    desktopSettings_.sound = on;
    audio_->setMuted(!on);
    if (offersDesktopSettings()) desktopSettings_.save(files_);
}

void Platform::setFullScreen(bool on) {
    if (window_) {
        window_->setFullscreen(on);
        on = window_->fullscreen();  // the window system may refuse
    }
    desktopSettings_.fullScreen = on;
    if (offersDesktopSettings()) desktopSettings_.save(files_);
}

void Platform::pointer(std::optional<Point> p) {
    if (suspended_) return;
    stage_.setPointer(p);
}

void Platform::key(const std::string& name, KeyEvent::Phase phase) {
    if (suspended_) return;
    // An alert is modal: the back key cancels it, Enter or Space presses its first button,
    // and no key reaches the game beneath.
    if (alerts_->showing()) {
        if (name == "back" && phase == KeyEvent::Phase::up) alerts_->back();
        if (isConfirmKey(name) && phase == KeyEvent::Phase::down) alerts_->press(1);
        return;
    }
    // The social network's dialogs are the platform's own views, over the game, like alerts.
    if (social_->dialogShowing()) {
        if (name == "back" && phase == KeyEvent::Phase::up) social_->back();
        return;
    }
    if (keys_.dispatch(KeyEvent{name, phase})) return;
    if (name == "back" && phase == KeyEvent::Phase::up) {
        log("Back key not handled: leaving the app");
        requestExit();
    }
}

void Platform::dispatchLifecycle(std::string_view type) {
    events_.dispatch(Event{std::string(lifecycle::eventName), std::string(type), {}});
}

void Platform::start() { dispatchLifecycle(lifecycle::start); }

void Platform::suspend() {
    if (suspended_) return;
    stage_.cancelTouch();
    dispatchLifecycle(lifecycle::suspend);
    suspended_ = true;
    clock_->freeze();
    audio_->setPaused(true);
}

void Platform::resume() {
    if (!suspended_) return;
    clock_->thaw();
    audio_->setPaused(false);
    suspended_ = false;
    // A resume is the return from every page opened so far.
    pagesSeen_ = actions_->openedUrls().size();
    shown_.reset();
    dispatchLifecycle(lifecycle::resume);
}

void Platform::focusRegained() {
    const size_t opened = actions_->openedUrls().size();
    if (suspended_ || opened == pagesSeen_) return;
    pagesSeen_ = opened;
    events_.dispatch(Event{std::string(lifecycle::returnedFromPage), {}, {}});
}

void Platform::exit() {
    if (exited_) return;
    exited_ = true;
    dispatchLifecycle(lifecycle::exit);
}

std::shared_ptr<Bitmap> Platform::capture() {
    if (!window_) {
        stage_.draw(*renderer_);
        return renderer_->readPixels();
    }
    SoftRenderer shot(metrics_.screenWidth, metrics_.screenHeight);
    shot.setView(metrics_.contentToScreen());
    stage_.draw(shot);
    return shot.readPixels();
}

std::optional<std::filesystem::path> Platform::screenshot(const std::filesystem::path& path) {
    std::filesystem::path file = path.is_absolute() ? path : options_.screenshotDir / path;
    auto pixels = capture();
    if (!pixels || !Resources::savePng(*pixels, file)) return std::nullopt;
    log("Screenshot: " + file.string());
    return file;
}

}  // namespace engine
