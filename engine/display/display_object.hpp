#pragma once
// The display object: a node of the stage's tree with a transform, drawing and hit testing.
// A parent owns its children (std::unique_ptr); everyone else holds plain pointers. Removing a
// node destroys it and its subtree at once, cancelling their tweens and touch handlers.
//
// To make a new kind of object, derive from DisplayObject (or Group for containers) and
// override width()/height() and draw(); override hitTest() when the object is not a box.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/tween.hpp"
#include "engine/display/geometry.hpp"
#include "engine/input/touch.hpp"

namespace engine {

class Group;
class Stage;
class Renderer;

class DisplayObject : public Tweenable {
public:
    DisplayObject();
    ~DisplayObject() override;

    // Properties, in content units and degrees, as the phone engine names them. The anchor
    // (0..1 of the object's size, 0.5 = centre) is the point that sits at (x, y) and about
    // which the object turns and scales.
    double x = 0, y = 0;
    double anchorX = 0.5, anchorY = 0.5;
    double xScale = 1, yScale = 1;
    double rotation = 0;
    double alpha = 1;
    bool isVisible = true;
    /// Lets an invisible or fully transparent object still receive touches.
    bool isHitTestable = false;
    /// A free label for finding the object in tests and logs.
    std::string name;

    /// Size in content units before scaling.
    virtual double width() const { return 0; }
    virtual double height() const { return 0; }

    Group* parent() const { return parent_; }
    /// The stage the object is on, or nullptr.
    Stage* stage() const { return stage_; }

    /// Removes the object from its parent and destroys it (with its subtree). Safe to call
    /// from the object's own handlers; do not touch the object afterwards.
    void removeSelf();
    /// Moves the object to the top (or bottom) of its parent's drawing order.
    void toFront();
    void toBack();

    /// Parent space <- local space, anchor included: local (0,0)-(width,height) is the box.
    Affine localTransform() const;
    /// Content space <- local space (through every ancestor).
    Affine contentTransform() const;
    /// The content-space box around the object (and, for groups, their children).
    virtual Bounds contentBounds() const;
    /// Converts between content units and the object's local box.
    Point localToContent(Point p) const { return contentTransform().apply(p); }
    Point contentToLocal(Point p) const;
    /// True when the object and every ancestor are visible with some opacity.
    bool isShown() const;

    /// Touch handler: answer true to take the touch. The object that takes "began" gets every
    /// later phase of that touch (focus) until it ends, even outside its box. Replaces any
    /// earlier handler; an empty function removes it.
    using TouchHandler = std::function<bool(const TouchEvent&)>;
    void onTouch(TouchHandler handler) { touchHandler_ = std::move(handler); }
    /// Tap handler: called when a touch that went down on the object ends on it.
    using TapHandler = std::function<bool(const TapEvent&)>;
    void onTap(TapHandler handler) { tapHandler_ = std::move(handler); }
    const TouchHandler& touchHandler() const { return touchHandler_; }
    const TapHandler& tapHandler() const { return tapHandler_; }
    bool wantsTouches() const { return static_cast<bool>(touchHandler_) || static_cast<bool>(tapHandler_); }
    /// Hover handler: called with true when a mouse pointer comes to rest over the object (it
    /// is the front-most object that would take a touch there) and with false when it leaves.
    /// Only a real mouse hovers; a phone's touches never do.
    using HoverHandler = std::function<void(bool over)>;
    void onHover(HoverHandler handler) { hoverHandler_ = std::move(handler); }
    const HoverHandler& hoverHandler() const { return hoverHandler_; }

    /// Draws the object if shown: computes its world transform and opacity from the parent's
    /// and calls draw(). The renderer's view maps content units to pixels.
    void render(Renderer& r, const Affine& parentWorld, double parentAlpha);

    /// The text the object shows, for tests that look for what a player reads (texts answer
    /// their text; other objects nothing).
    virtual std::string shownText() const { return {}; }

    /// A weak token that expires when the object is destroyed (for code that keeps a pointer
    /// across callbacks that might remove it).
    std::weak_ptr<void> lifeToken() const { return life_; }

    // Tweenable
    double tweenGet(TweenProperty p) const override;
    void tweenSet(TweenProperty p, double value) override;
    Tweens* tweenHost() override;

protected:
    /// Draws the object's own content: local (0,0)-(width,height) placed by `world` (content
    /// units), at `opacity` (0..1, ancestors' alpha included).
    virtual void draw(Renderer& r, const Affine& world, double opacity) = 0;
    /// True when the local point lies on the object. The default is the box.
    virtual bool hitTest(Point local) const;
    /// Local space <- the space the anchor is applied in; groups change it.
    virtual Affine anchorOffset() const;
    /// Called after the object (or an ancestor) was put on a stage, and before it leaves one.
    virtual void enteredStage() {}
    virtual void leavingStage() {}

private:
    friend class Group;
    friend class Stage;
    void setStage(Stage* s);        // walks the subtree
    virtual void forEachChild(const std::function<void(DisplayObject&)>&) {}
    void releaseHandlers();         // walks the subtree

    Group* parent_ = nullptr;
    Stage* stage_ = nullptr;
    TouchHandler touchHandler_;
    TapHandler tapHandler_;
    HoverHandler hoverHandler_;
    std::shared_ptr<char> life_;
};

}  // namespace engine
