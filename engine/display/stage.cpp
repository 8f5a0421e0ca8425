#include "engine/display/stage.hpp"

#include <algorithm>

#include "engine/display/renderer.hpp"

namespace engine {

Stage::Stage() : root_(std::make_unique<Group>()), system_(std::make_unique<Group>()) {
    root_->setStage(this);
    system_->setStage(this);
}

Stage::~Stage() {
    // Objects go before the tweens that point at them.
    system_.reset();
    root_.reset();
}

void Stage::draw(Renderer& r, const Bounds* screen) {
    if (screen) {
        r.clear(colors::black);
        Color bg = background;
        bg.a = 255;
        const Affine at = Affine::translate(screen->xMin, screen->yMin);
        r.fillRect(at, screen->width(), screen->height(), bg, 1);
        // The phone's screen ends at its edge: what reaches past it (the turning fans, a panel
        // sliding in) does not show in the bars around it.
        r.pushClip(at, screen->width(), screen->height());
        root_->render(r, Affine{}, 1.0);
        system_->render(r, Affine{}, 1.0);
        r.popClip();
        return;
    }
    r.clear(background);
    root_->render(r, Affine{}, 1.0);
    system_->render(r, Affine{}, 1.0);
}

bool Stage::collect(DisplayObject& o, const Affine& parentWorld, Point p, std::vector<DisplayObject*>& out,
                    bool& blocked) {
    if (!o.isVisible && !o.isHitTestable) return false;
    if (o.alpha <= 0 && !o.isHitTestable) return false;
    Affine world = parentWorld * o.localTransform();
    if (auto* g = dynamic_cast<Group*>(&o)) {
        // A clipping group hides its children outside its box: nothing there can be touched.
        if (g->clipBounds) {
            const auto inv = world.inverse();
            if (!inv || !g->clipBounds->contains(inv->apply(p))) return false;
        }
        // A group is under the point when one of its children is.
        bool hit = false;
        for (size_t i = g->numChildren(); i-- > 0 && !blocked;) hit = collect(*g->child(i), world, p, out, blocked) || hit;
        if (hit && g->wantsTouches()) out.push_back(g);
        if (g->blocksTouches && g->isVisible) blocked = true;
        return hit;
    }
    auto inv = world.inverse();
    if (!inv || !o.hitTest(inv->apply(p))) return false;
    if (o.wantsTouches()) out.push_back(&o);
    return true;
}

std::vector<DisplayObject*> Stage::objectsAt(double x, double y) {
    std::vector<DisplayObject*> out;
    bool blocked = false;
    collect(*system_, Affine{}, Point{x, y}, out, blocked);
    if (!blocked) collect(*root_, Affine{}, Point{x, y}, out, blocked);
    return out;
}

bool Stage::touch(TouchPhase phase, double x, double y) {
    if (phase == TouchPhase::began) {
        if (focus_) cancelTouch();  // a second "began" without an end: the first is over
        startX_ = lastX_ = x;
        startY_ = lastY_ = y;
        auto hits = objectsAt(x, y);
        std::vector<std::weak_ptr<void>> lives;
        for (auto* o : hits) lives.push_back(o->lifeToken());
        for (size_t i = 0; i < hits.size(); ++i) {
            if (lives[i].expired()) continue;  // removed by a handler called before it
            DisplayObject* o = hits[i];
            if (o->touchHandler()) {
                auto handler = o->touchHandler();  // the handler may remove its own object
                TouchEvent ev{phase, x, y, x, y, o};
                bool took = handler(ev);
                if (took) {
                    if (!lives[i].expired()) {
                        focus_ = o;
                        focusLife_ = lives[i];
                        focusIsTap_ = false;
                    }
                    return true;
                }
            } else if (o->tapHandler()) {
                focus_ = o;
                focusLife_ = lives[i];
                focusIsTap_ = true;
                return true;
            }
        }
        return false;
    }
    if (!focus_ || focusLife_.expired()) {
        focus_ = nullptr;
        return false;
    }
    lastX_ = x;
    lastY_ = y;
    DisplayObject* o = focus_;
    bool ending = phase == TouchPhase::ended || phase == TouchPhase::cancelled;
    if (ending) focus_ = nullptr;
    if (focusIsTap_) {
        if (phase != TouchPhase::ended) return true;
        // A tap counts when the finger comes up on the object it went down on.
        auto hits = objectsAt(x, y);
        if (std::find(hits.begin(), hits.end(), o) == hits.end()) return true;
        auto handler = o->tapHandler();
        if (handler) handler(TapEvent{x, y, o});
        return true;
    }
    auto handler = o->touchHandler();
    if (handler) handler(TouchEvent{phase, x, y, startX_, startY_, o});
    return true;
}

void Stage::cancelTouch() {
    if (!focus_) return;
    DisplayObject* o = focus_;
    bool alive = !focusLife_.expired();
    focus_ = nullptr;
    if (!alive || focusIsTap_) return;
    auto handler = o->touchHandler();
    if (handler) handler(TouchEvent{TouchPhase::cancelled, lastX_, lastY_, startX_, startY_, o});
}

void Stage::forget(DisplayObject& subtree) {
    auto within = [&subtree](DisplayObject* o) {
        for (; o; o = o->parent())
            if (o == &subtree) return true;
        return false;
    };
    if (focus_ && within(focus_)) focus_ = nullptr;
    // A hovered object that leaves is not told: it is gone from what the player sees.
    if (hovered_ && within(hovered_)) {
        hovered_ = nullptr;
        hoverLife_.reset();
    }
}

void Stage::setPointer(std::optional<Point> p) {
    pointer_ = p;
    updateHover();
}

void Stage::updateHover() {
    DisplayObject* target = nullptr;
    if (pointer_) {
        for (DisplayObject* o : objectsAt(pointer_->x, pointer_->y)) {
            if (!o->wantsTouches()) continue;
            // Only what a touch here would reach: the first object that takes touches.
            if (o->hoverHandler()) target = o;
            break;
        }
    }
    DisplayObject* before = hovered();
    if (target == before) return;
    hovered_ = target;
    hoverLife_ = target ? target->lifeToken() : std::weak_ptr<void>{};
    if (before) {
        auto handler = before->hoverHandler();  // a copy: the handler may change it
        if (handler) handler(false);
    }
    if (target && !hoverLife_.expired()) {
        auto handler = target->hoverHandler();
        if (handler) handler(true);
    }
}

}  // namespace engine
