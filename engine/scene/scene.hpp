#pragma once
// A scene (a screen) or an overlay (a dialog over a scene). The scene manager owns it and its
// view, and calls its hooks: created once, entered each time it is shown, left each time it
// goes, overlayBegan/overlayEnded when an overlay comes up over it and when it has gone.

#include <any>
#include <string>

#include "engine/display/group.hpp"

namespace engine {

class SceneManager;

class Scene {
public:
    Scene() = default;
    virtual ~Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// The scene's group, in the manager's layer; hidden while the scene is not shown.
    Group& view() const { return *view_; }
    const std::string& name() const { return name_; }
    SceneManager& scenes() const { return *manager_; }

    /// The parameters of the latest gotoScene/showOverlay/createScene that named this scene,
    /// if they are a P; nullptr otherwise (or when none were given).
    template <class P>
    const P* params() const {
        return std::any_cast<P>(&params_);
    }
    const std::any& rawParams() const { return params_; }

protected:
    /// Build the view here (called once, before the first entered()).
    virtual void created() {}
    /// The scene is now shown (params() holds what it was sent with).
    virtual void entered() {}
    /// The scene is no longer shown (its view is hidden after this returns).
    virtual void left() {}
    /// An overlay named `overlay` is now shown over this scene.
    virtual void overlayBegan(const std::string& overlay) { (void)overlay; }
    /// The overlay named `overlay` over this scene has been hidden.
    virtual void overlayEnded(const std::string& overlay) { (void)overlay; }

private:
    friend class SceneManager;
    std::string name_;
    SceneManager* manager_ = nullptr;
    Group* view_ = nullptr;
    std::any params_;
};

}  // namespace engine
