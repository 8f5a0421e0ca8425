/*
 * Manages an ordered list of owned children, and measures and draws them as one object. insertAt()
 * and release() keep a child's parent_, its stage and its place in children_ in step, and remove()
 * and removeAll() build on release(). Nothing measured is cached: childBounds() walks the subtree
 * at each call, and contentBounds() and anchorOffset() work from its result.
 */
#include "engine/display/group.hpp"

#include <algorithm>

#include "engine/display/renderer.hpp"
#include "engine/display/stage.hpp"

namespace engine {

Group::~Group() {
    // Children first, while the group is still whole for anything they look at on the way out.
    while (!children_.empty()) children_.pop_back();
}

DisplayObject* Group::insertAt(size_t index, std::unique_ptr<DisplayObject> child) {
    if (!child) return nullptr;
    DisplayObject* raw = child.get();
    if (raw->parent_) {
        // Still owned elsewhere: that owner would destroy it a second time.
        return raw;
    }
    raw->parent_ = this;
    // An index past the end appends: 9 in a group of three becomes 3.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    // Comes last, when the child already has its parent and its place in the list.
    raw->setStage(stage());
    return raw;
}

std::unique_ptr<DisplayObject> Group::release(DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the child.
    std::unique_ptr<DisplayObject> out = std::move(*it);
    children_.erase(it);
    // The stage has to forget the child while the child still knows its stage; the next line
    // clears that link.
    if (Stage* s = out->stage()) s->forget(*out);
    out->setStage(nullptr);
    out->parent_ = nullptr;
    return out;
}

// Does nothing if `child` is not in this group.
void Group::remove(DisplayObject* child) {
    auto out = release(child);
    if (out) out->releaseHandlers();
    // `out` is destroyed here: callers (handlers) work on copies of their callbacks.
}

void Group::removeAll() {
    while (!children_.empty()) remove(children_.back().get());
}

int Group::indexOf(const DisplayObject* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

// `index` counts positions after the child has been taken out: in A B C D, moving A to 2 gives B C
// A D. Parent and stage stay as they are.
void Group::moveTo(DisplayObject* child, size_t index) {
    int from = indexOf(child);
    if (from < 0) return;
    auto owned = std::move(children_[static_cast<size_t>(from)]);
    children_.erase(children_.begin() + from);
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
}

Bounds Group::childBounds() const {
    // Tells "no box yet" from a real one. Without it a lone child spanning 100 to 150 would be
    // merged with the zero box and give 0 to 150.
    bool any = false;
    Bounds out;
    for (auto& c : children_) {
        Bounds b = c->localTransform().boundsOf(c->width(), c->height());
        if (auto* g = dynamic_cast<const Group*>(c.get())) {
            Bounds inner = g->childBounds();
            // An empty group has no extent, so it must not pull the box towards its position.
            if (g->numChildren() == 0) continue;
            // A group's box is its children's box carried through its own transform.
            Affine m = g->localTransform();
            Point p[4] = {m.apply({inner.xMin, inner.yMin}), m.apply({inner.xMax, inner.yMin}),
                          m.apply({inner.xMin, inner.yMax}), m.apply({inner.xMax, inner.yMax})};
            b = Bounds{p[0].x, p[0].y, p[0].x, p[0].y};
            for (auto& q : p) {
                b.xMin = std::min(b.xMin, q.x);
                b.yMin = std::min(b.yMin, q.y);
                b.xMax = std::max(b.xMax, q.x);
                b.yMax = std::max(b.yMax, q.y);
            }
        }
        if (!any) {
            out = b;
            any = true;
        } else {
            out.xMin = std::min(out.xMin, b.xMin);
            out.yMin = std::min(out.yMin, b.yMin);
            out.xMax = std::max(out.xMax, b.xMax);
            out.yMax = std::max(out.yMax, b.yMax);
        }
    }
    return out;
}

// All four corners are carried over because a turn changes which ones are outermost: (0,0)-(10,20)
// turned by 90 degrees spans (-20,0)-(0,10). An empty group gives a zero-sized box.
Bounds Group::contentBounds() const {
    Bounds inner = childBounds();
    Affine m = contentTransform();
    Point p[4] = {m.apply({inner.xMin, inner.yMin}), m.apply({inner.xMax, inner.yMin}),
                  m.apply({inner.xMin, inner.yMax}), m.apply({inner.xMax, inner.yMax})};
    Bounds b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (auto& q : p) {
        b.xMin = std::min(b.xMin, q.x);
        b.yMin = std::min(b.yMin, q.y);
        b.xMax = std::max(b.xMax, q.x);
        b.yMax = std::max(b.yMax, q.y);
    }
    return b;
}

Affine Group::anchorOffset() const {
    if (!anchorChildren) return {};
    Bounds b = childBounds();
    // Brings the anchor point of the children's box to the origin: for x from 10 to 50 and anchorX
    // 0.5 the shift is -(10 + 20) = -30, leaving -20 to 20.
    return Affine::translate(-(b.xMin + anchorX * b.width()), -(b.yMin + anchorY * b.height()));
}

void Group::draw(Renderer& r, const Affine& world, double opacity) {
    if (clipBounds) {
        // Leaves before pushClip(), so no popClip() is owed.
        if (clipBounds->empty()) return;
        // The clip is given as a size under a transform, so the box's corner goes into the
        // translation.
        r.pushClip(world * Affine::translate(clipBounds->xMin, clipBounds->yMin), clipBounds->width(),
                   clipBounds->height());
    }
    // Indexing rereads the size at each step, so the loop holds no iterator that a change to the
    // list could invalidate.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->render(r, world, opacity);
    // Must match the push above: clipBounds may not be set or reset while the children render.
    if (clipBounds) r.popClip();
}

// `fn` must not insert or remove children of this group, as that would invalidate the loop's
// iterators.
void Group::forEachChild(const std::function<void(DisplayObject&)>& fn) {
    for (auto& c : children_) fn(*c);
}

}  // namespace engine
