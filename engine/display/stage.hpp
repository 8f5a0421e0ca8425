#pragma once
// The stage: the root of the display tree, the tweens of everything on it, the background
// colour, drawing in order and touch dispatch from front to back.

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/tween.hpp"
#include "engine/display/color.hpp"
#include "engine/display/group.hpp"
#include "engine/input/touch.hpp"

namespace engine {

class Renderer;

class Stage {
public:
    Stage();
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    /// The root group; everything the game draws lives under it.
    Group& root() { return *root_; }
    /// A group drawn over the root and touched before it: the engine's own layer (alerts).
    Group& system() { return *system_; }
    Tweens& tweens() { return tweens_; }

    /// The colour behind everything (the phone's default background).
    Color background = colors::black;

    /// Clears to the background and draws the tree. With `screen` (the device's screen in
    /// content units), only that area gets the background and the tree, clipped to it; the
    /// rest of the output is black (a window larger than the device's screen).
    void draw(Renderer& r, const Bounds* screen = nullptr);

    /// Delivers a touch at content point (x, y). "began" goes to the objects under the point
    /// from front to back until a handler takes it (stopping at a shown group that
    /// blocksTouches); later phases go to the object that took it. Answers whether an object
    /// handled it.
    bool touch(TouchPhase phase, double x, double y);
    /// Ends the touch in progress with "cancelled" (focus loss, suspend).
    void cancelTouch();
    /// True while a finger is down on an object that took it.
    bool touchInProgress() const { return focus_ != nullptr; }

    /// Every object under content point (x, y) that may receive touches, front to back, up to
    /// and including a blocking group (for tests and the touch dispatch).
    std::vector<DisplayObject*> objectsAt(double x, double y);

    /// Where a real mouse pointer is, in content units; nothing when there is none (it left the
    /// window, or the device has only touches). Hover follows at once and on updateHover().
    void setPointer(std::optional<Point> p);
    const std::optional<Point>& pointer() const { return pointer_; }
    /// Finds the object under the pointer again (objects move under a still pointer): the
    /// front-most object that would take a touch there is hovered when it has a hover
    /// handler. Called once a frame.
    void updateHover();
    /// The object hovered now, or nullptr.
    DisplayObject* hovered() const { return hoverLife_.expired() ? nullptr : hovered_; }

private:
    friend class Group;
    void forget(DisplayObject& subtree);  // an object leaves the stage: drop focus on it
    bool collect(DisplayObject& o, const Affine& parentWorld, Point p, std::vector<DisplayObject*>& out,
                 bool& blocked);

    Tweens tweens_;
    std::unique_ptr<Group> root_;
    std::unique_ptr<Group> system_;
    DisplayObject* focus_ = nullptr;
    std::weak_ptr<void> focusLife_;
    bool focusIsTap_ = false;
    double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
    std::optional<Point> pointer_;
    DisplayObject* hovered_ = nullptr;
    std::weak_ptr<void> hoverLife_;
};

}  // namespace engine
