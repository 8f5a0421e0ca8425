/*
 * Builds named scenes through their factories and switches which one is shown. gotoScene(),
 * showOverlay() and hideOverlay() only add to queue_; applyPending() takes entries from its front
 * and runs the matching do... method, which updates current_ and overlay_ and calls the scenes'
 * hooks. createScene() and removeScene() act on scenes_ at once. A scene stays in scenes_ after it
 * is left, so showing it again reuses the same object with new parameters.
 */
#include "engine/scene/scene_manager.hpp"

#include "engine/core/log.hpp"

namespace engine {

SceneManager::SceneManager(Group& layer) : layer_(layer) {}

SceneManager::~SceneManager() {
    // Scenes go first; their views go with the layer's owner (or now, if they are still in it).
    for (auto& [name, scene] : scenes_) {
        if (scene->view_) {
            scene->view_->removeSelf();
            scene->view_ = nullptr;
        }
    }
    scenes_.clear();
}

// A second call for the same name replaces the factory; a scene already built stays as it is.
void SceneManager::registerScene(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }

Scene* SceneManager::find(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second.get();
}

bool SceneManager::createScene(const std::string& name, std::any params) {
    if (find(name)) return true;
    if (!factories_.count(name)) {
        log("Scene not found: " + name);
        return false;
    }
    // The parameters must be in place before created() runs: set them on a fresh scene.
    auto f = factories_.find(name);
    std::unique_ptr<Scene> scene = f->second();
    // A factory may give nothing; leaving here keeps an unused group out of the layer.
    if (!scene) return false;
    Scene* raw = scene.get();
    raw->name_ = name;
    raw->manager_ = this;
    raw->params_ = std::move(params);
    raw->view_ = layer_.add<Group>();
    raw->view_->name = name;
    raw->view_->isVisible = false;
    // Stored before created() runs, so that the hook can already find() its own scene.
    scenes_[name] = std::move(scene);
    raw->created();
    return true;
}

void SceneManager::gotoScene(const std::string& name, std::any params) {
    queue_.push_back(Op{Op::Kind::gotoScene, name, std::move(params)});
}

void SceneManager::showOverlay(const std::string& name, std::any params) {
    queue_.push_back(Op{Op::Kind::showOverlay, name, std::move(params)});
}

void SceneManager::hideOverlay() { queue_.push_back(Op{Op::Kind::hideOverlay, {}, {}}); }

void SceneManager::removeScene(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return;
    Scene* s = it->second.get();
    if (s == current_ || s == overlay_) {
        log("Scene is shown and cannot be removed: " + name);
        return;
    }
    if (s->view_) s->view_->removeSelf();
    s->view_ = nullptr;
    scenes_.erase(it);
}

void SceneManager::applyPending() {
    // Hooks may queue more changes; they are applied in this same pass, in order. The bound
    // stops two scenes that send each other back and forth from hanging the frame.
    for (int guard = 0; !queue_.empty() && guard < 64; ++guard) {
        // Moved out and erased before it runs, since a hook that queues a change may make the
        // vector reallocate. What is left after 64 changes stays queued for the next call.
        Op op = std::move(queue_.front());
        queue_.erase(queue_.begin());
        switch (op.kind) {
            case Op::Kind::gotoScene: doGoto(op.name, std::move(op.params)); break;
            case Op::Kind::showOverlay: doShowOverlay(op.name, std::move(op.params)); break;
            case Op::Kind::hideOverlay: doHideOverlay(); break;
        }
    }
}

void SceneManager::doGoto(const std::string& name, std::any params) {
    if (current_ && current_->name() == name) {
        log("Scene already shown: " + name);
        return;
    }
    if (!factories_.count(name) && !find(name)) {
        log("Scene not found: " + name);
        return;
    }
    // Done while current_ is still the old scene, so that scene gets overlayEnded() before its
    // left().
    if (overlay_) doHideOverlay();
    Scene* next = find(name);
    if (next) {
        next->params_ = std::move(params);
    } else {
        // The new scene is built before the old one is left, so a factory that gives nothing
        // leaves current_ as it was.
        createScene(name, std::move(params));
        next = find(name);
        if (!next) return;
    }
    Scene* old = current_;
    if (old) {
        old->left();
        old->view_->isVisible = false;
    }
    current_ = next;
    next->view_->isVisible = true;
    next->view_->toFront();
    next->entered();
}

void SceneManager::doShowOverlay(const std::string& name, std::any params) {
    if (!factories_.count(name) && !find(name)) {
        log("Scene not found: " + name);
        return;
    }
    if (overlay_) doHideOverlay();
    Scene* o = find(name);
    if (o) {
        o->params_ = std::move(params);
    } else {
        createScene(name, std::move(params));
        o = find(name);
        if (!o) return;
    }
    if (o == current_) {
        log("Scene is shown and cannot be an overlay: " + name);
        return;
    }
    overlay_ = o;
    o->view_->isVisible = true;
    o->view_->blocksTouches = true;
    o->view_->toFront();
    o->entered();
    if (current_) current_->overlayBegan(name);
}

void SceneManager::doHideOverlay() {
    Scene* o = overlay_;
    if (!o) return;
    // Cleared before the hooks, so overlay() already gives nullptr inside left() and
    // overlayEnded().
    overlay_ = nullptr;
    o->left();
    o->view_->isVisible = false;
    // Reset because doGoto() may later show the same scene as an ordinary one.
    o->view_->blocksTouches = false;
    if (current_) current_->overlayEnded(o->name());
}

std::optional<bool> SceneManager::flag(const std::string& name) const {
    // find() rather than [], which would insert false for a missing name and cannot be used on a
    // const map.
    auto it = flags_.find(name);
    if (it == flags_.end()) return std::nullopt;
    return it->second;
}

}  // namespace engine
