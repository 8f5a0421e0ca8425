/*
 * Works out where an object stands in its tree, whether it shows and which stage it belongs to.
 * contentTransform() chains localTransform() up through the parents, while render() is given the
 * parent's product and adds its own step. Stage changes and the release of handlers start at one
 * node and recurse into its children.
 */
#include "engine/display/display_object.hpp"

#include "engine/display/group.hpp"
#include "engine/display/renderer.hpp"
#include "engine/display/stage.hpp"

namespace engine {

DisplayObject::DisplayObject() : life_(std::make_shared<char>(0)) {}

DisplayObject::~DisplayObject() = default;

void DisplayObject::removeSelf() {
    if (parent_) {
        // The call destroys this object, so nothing that uses a member may follow it.
        parent_->remove(this);
    }
}

void DisplayObject::toFront() {
    if (parent_) parent_->moveTo(this, parent_->numChildren());
}

void DisplayObject::toBack() {
    if (parent_) parent_->moveTo(this, 0);
}

Affine DisplayObject::anchorOffset() const {
    return Affine::translate(-anchorX * width(), -anchorY * height());
}

Affine DisplayObject::localTransform() const {
    // The rightmost step applies first, so turning and scaling happen about the anchor: with
    // x=200, width 100, anchorX 0.5, xScale 2 and no rotation, the box spans 100 to 300.
    return Affine::translate(x, y) * Affine::rotate(rotation) * Affine::scale(xScale, yScale) * anchorOffset();
}

Affine DisplayObject::contentTransform() const {
    Affine m = localTransform();
    for (const Group* p = parent_; p; p = p->parent()) m = p->localTransform() * m;
    return m;
}

Bounds DisplayObject::contentBounds() const { return contentTransform().boundsOf(width(), height()); }

Point DisplayObject::contentToLocal(Point p) const {
    auto inv = contentTransform().inverse();
    return inv ? inv->apply(p) : Point{};
}

bool DisplayObject::isShown() const {
    for (const DisplayObject* o = this; o; o = o->parent_) {
        if (!o->isVisible || o->alpha <= 0) return false;
    }
    return true;
}

bool DisplayObject::hitTest(Point local) const {
    // Right and bottom edges are excluded, so boxes side by side never both claim a shared edge,
    // and an empty box is never hit.
    return local.x >= 0 && local.y >= 0 && local.x < width() && local.y < height();
}

void DisplayObject::render(Renderer& r, const Affine& parentWorld, double parentAlpha) {
    if (!isVisible) return;
    // The field itself is not limited: an alpha of 1.2 counts as 1 here but stays 1.2 in the
    // object.
    double a = parentAlpha * std::clamp(alpha, 0.0, 1.0);
    if (a <= 0) return;
    draw(r, parentWorld * localTransform(), a);
}

double DisplayObject::tweenGet(TweenProperty p) const {
    switch (p) {
        case TweenProperty::x: return x;
        case TweenProperty::y: return y;
        case TweenProperty::xScale: return xScale;
        case TweenProperty::yScale: return yScale;
        case TweenProperty::rotation: return rotation;
        case TweenProperty::alpha: return alpha;
    }
    return 0;
}

void DisplayObject::tweenSet(TweenProperty p, double value) {
    switch (p) {
        case TweenProperty::x: x = value; break;
        case TweenProperty::y: y = value; break;
        case TweenProperty::xScale: xScale = value; break;
        case TweenProperty::yScale: yScale = value; break;
        case TweenProperty::rotation: rotation = value; break;
        case TweenProperty::alpha: alpha = value; break;
    }
}

Tweens* DisplayObject::tweenHost() { return stage_ ? &stage_->tweens() : nullptr; }

void DisplayObject::setStage(Stage* s) {
    if (s == stage_) return;
    // leavingStage() runs while stage_ still names the old stage; waiting tweens start only once
    // tweenHost() can answer with the new one.
    if (stage_) leavingStage();
    stage_ = s;
    if (stage_) {
        startWaitingTweens();
        enteredStage();
    }
    forEachChild([s](DisplayObject& c) { c.setStage(s); });
}

void DisplayObject::releaseHandlers() {
    touchHandler_ = nullptr;
    tapHandler_ = nullptr;
    hoverHandler_ = nullptr;
    cancelTweens();
    forEachChild([](DisplayObject& c) { c.releaseHandlers(); });
}

}  // namespace engine
