#pragma once
// Scenes and modal overlays, with typed parameters and named outcome flags:
//
//   scenes().gotoScene("bonusScreen", BonusParams{.level = 1, .startingScore = 0});
//   scenes().showOverlay("pausePopup");
//   if (scenes().flag("quitGame") == true) ...; scenes().clearFlag("quitGame");
//
// Changes asked for from callbacks are queued and applied by the frame loop at the frame
// boundary (applyPending), never from inside the caller's stack. Creating a scene is at once.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/scene.hpp"

namespace engine {

class SceneManager {
public:
    using Factory = std::function<std::unique_ptr<Scene>()>;

    /// Scene views are put into `layer` (which must outlive the manager's scenes).
    explicit SceneManager(Group& layer);
    ~SceneManager();

    /// Makes `name` known; `factory` builds the scene the first time it is needed.
    void registerScene(const std::string& name, Factory factory);
    bool isRegistered(const std::string& name) const { return factories_.count(name) > 0; }

    /// Creates the scene without showing it (its created() runs now). False, with a log line,
    /// for an unknown name; true when it already exists.
    bool createScene(const std::string& name, std::any params = {});
    /// Shows `name` in place of the current scene at the next frame boundary: an overlay
    /// that is up is hidden first; then the new scene is created if needed, the old one left
    /// and the new one entered. Going to the scene already shown does nothing.
    void gotoScene(const std::string& name, std::any params = {});
    /// Shows overlay `name` over the current scene at the next frame boundary. Overlays are
    /// modal: while one is up, touches never reach the scene (or anything else) beneath it.
    /// An overlay already up is hidden first: there is never more than one.
    void showOverlay(const std::string& name, std::any params = {});
    /// Hides the overlay at the next frame boundary; the scene beneath then gets
    /// overlayEnded with the overlay's name.
    void hideOverlay();
    /// Destroys a scene that is not shown (it is created afresh when needed again).
    void removeScene(const std::string& name);

    /// Applies the queued changes in the order asked (changes asked for meanwhile too).
    void applyPending();
    bool hasPending() const { return !queue_.empty(); }

    /// The scene shown (nullptr before the first one), the overlay up (or nullptr), by name.
    Scene* current() const { return current_; }
    std::string currentName() const { return current_ ? current_->name() : std::string(); }
    Scene* overlay() const { return overlay_; }
    std::string overlayName() const { return overlay_ ? overlay_->name() : std::string(); }
    /// An existing scene by name, or nullptr.
    Scene* find(const std::string& name) const;

    /// Outcome flags: named booleans an overlay leaves for the scene beneath. A flag that was
    /// never set or was cleared is absent.
    void setFlag(const std::string& name, bool value) { flags_[name] = value; }
    std::optional<bool> flag(const std::string& name) const;
    void clearFlag(const std::string& name) { flags_.erase(name); }

private:
    struct Op {
        enum class Kind { gotoScene, showOverlay, hideOverlay } kind;
        std::string name;
        std::any params;
    };
    void doGoto(const std::string& name, std::any params);
    void doShowOverlay(const std::string& name, std::any params);
    void doHideOverlay();

    Group& layer_;
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::unique_ptr<Scene>> scenes_;
    std::vector<Op> queue_;
    Scene* current_ = nullptr;
    Scene* overlay_ = nullptr;
    std::map<std::string, bool> flags_;
};

}  // namespace engine
