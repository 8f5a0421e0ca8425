#pragma once
// A container: draws its children in order (later ones on top) and owns them.

#include <memory>
#include <optional>
#include <vector>

#include "engine/display/display_object.hpp"

namespace engine {

class Group : public DisplayObject {
public:
    Group() = default;
    ~Group() override;

    /// Takes ownership of `child` and puts it on top; answers the plain pointer. A child that
    /// belongs to another group must be taken out with release() first.
    template <class T>
    T* insert(std::unique_ptr<T> child) {
        T* raw = child.get();
        insertAt(children_.size(), std::unique_ptr<DisplayObject>(std::move(child)));
        return raw;
    }
    /// Puts `child` at drawing position `index` (0 = bottom; clamped to the end).
    DisplayObject* insertAt(size_t index, std::unique_ptr<DisplayObject> child);
    /// Makes a T from `args`, inserts it on top and answers it.
    template <class T, class... Args>
    T* add(Args&&... args) {
        return insert(std::make_unique<T>(std::forward<Args>(args)...));
    }
    /// Takes `child` out without destroying it (its tweens go on); nullptr if not a child.
    std::unique_ptr<DisplayObject> release(DisplayObject* child);
    /// Destroys `child` (see DisplayObject::removeSelf).
    void remove(DisplayObject* child);
    /// Destroys every child.
    void removeAll();

    size_t numChildren() const { return children_.size(); }
    DisplayObject* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    /// Drawing position of `child`, or -1.
    int indexOf(const DisplayObject* child) const;
    /// Moves `child` to drawing position `index`.
    void moveTo(DisplayObject* child, size_t index);

    /// When true, the group's anchor applies to the box around its children (as in a phone
    /// engine's anchorChildren); when false (default), children sit around the group's origin.
    bool anchorChildren = false;
    /// When true and the group is shown, touches never reach anything drawn beneath it
    /// (a modal overlay or alert).
    bool blocksTouches = false;
    /// When set, the children are drawn and touched only inside this box of the group's own
    /// coordinates (the space the children are placed in): a scrolling list's window.
    std::optional<Bounds> clipBounds;

    /// Size of the box around the children (content units, the group's own scale excluded).
    double width() const override { return childBounds().width(); }
    double height() const override { return childBounds().height(); }
    /// The box around the children in the group's own coordinates (its transform excluded).
    Bounds childBounds() const;
    Bounds contentBounds() const override;

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;
    bool hitTest(Point) const override { return false; }
    Affine anchorOffset() const override;

private:
    friend class Stage;
    void forEachChild(const std::function<void(DisplayObject&)>& fn) override;
    std::vector<std::unique_ptr<DisplayObject>> children_;
};

}  // namespace engine
