#pragma once
// A vertically scrolling list of rows, as phone engines offer it: the rows are described up
// front (height and a value of the caller's), but a row's display objects are made only when
// it scrolls into view and destroyed when it leaves, so a long list costs what is on screen.
// A background image may be stretched behind the rows; a mask image (white where rows show)
// clips them to its white area. A finger drags the rows; released, they glide on and slow
// down, and spring back when dragged past either end.
//
//   auto* table = parent.add<TableView>(res, TableViewOptions{.width = 320, .height = 200,
//       .backgroundFile = "assets/images/tableBG.png", .maskFile = "assets/images/tableMask.png",
//       .onRowRender = [](TableRow& row) { row.view().add<Text>(...); }});
//   table->insertRow({.rowHeight = 56, .params = record});
//   table->scrollToIndex(6);

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/display/group.hpp"

namespace engine {

class Image;
class Rect;
class Resources;
class TableView;

/// A row while it is in view: its number, its size and the caller's value, and the group to
/// draw it in (origin at the row's top left). It is destroyed when the row leaves the view.
class TableRow {
public:
    /// 1 for the first row.
    int index() const { return index_; }
    double height() const { return height_; }
    double width() const { return width_; }
    /// What insertRow() was given.
    const std::any& params() const { return params_; }
    template <class P>
    const P* paramsAs() const {
        return std::any_cast<P>(&params_);
    }
    Group& view() const { return *view_; }

private:
    friend class TableView;
    int index_ = 0;
    double height_ = 0, width_ = 0;
    std::any params_;
    Group* view_ = nullptr;
};

struct TableViewOptions {
    /// The view's box in its parent's units: top left at (left, top).
    double left = 0, top = 0, width = 320, height = 200;
    /// Stretched to the view's box behind the rows; none when empty.
    std::filesystem::path backgroundFile{};
    /// Stretched to the view's box; rows show only inside its white area (the box around
    /// the pixels brighter than mid-grey). Without one, rows are clipped to the view's box.
    std::filesystem::path maskFile{};
    /// Called when a row comes into view, to fill row.view(). It must not insert or delete
    /// rows of this table.
    std::function<void(TableRow&)> onRowRender{};
};

struct TableRowOptions {
    double rowHeight = 40;
    std::any params{};
};

class TableView : public Group {
public:
    /// Glide after release: the speed decays with this time constant (ms).
    static constexpr double kMomentumTimeConstantMs = 325;
    /// Releases slower than this (units per ms) stop where they are.
    static constexpr double kMinGlideSpeed = 0.05;
    /// The span of finger movement the release speed is measured over (ms).
    static constexpr int64_t kSpeedWindowMs = 100;
    /// How long the rows take to spring back after being dragged past an end (ms).
    static constexpr double kSpringBackMs = 400;
    /// Past an end, the rows follow the finger at this fraction of its movement.
    static constexpr double kOverscrollResistance = 0.5;

    /// Images come from `res`, which must outlive the view.
    TableView(Resources& res, TableViewOptions options);
    ~TableView() override;

    /// Adds a row at the end. Rows that fall into view are rendered at once.
    void insertRow(TableRowOptions options);
    /// Removes every row (the rendered ones are destroyed) and scrolls back to the top.
    void deleteAllRows();
    int getNumRows() const { return static_cast<int>(rows_.size()); }

    /// Puts the top of row `index` (1-based, clamped to the rows there are) at the top of the
    /// view at once, without animation; a glide in progress stops.
    void scrollToIndex(int index);
    /// The rows' vertical offset: 0 at the top, negative once scrolled down.
    double getContentPosition() const;
    /// Sets the offset at once (clamped to the scroll range), stopping a glide.
    void setContentPosition(double y);
    /// The lowest offset a drag or glide settles at (0 when the rows fit).
    double minContentPosition() const;
    /// The height of all rows together.
    double contentHeight() const;

    /// The rows shown now, top first (for tests and callers that update a visible row).
    std::vector<TableRow*> renderedRows() const;
    /// The row `index` when it is rendered, else nullptr.
    TableRow* renderedRow(int index) const;
    /// How many times rows have been rendered since the view was made (a row that leaves
    /// and comes back counts again).
    int64_t renderCount() const { return renderCount_; }
    /// True while the rows glide or spring back after a release.
    bool isMoving() const;

    double viewWidth() const { return options_.width; }
    double viewHeight() const { return options_.height; }
    /// The box rows are clipped to, in the view's units.
    const Bounds& clipArea() const { return clip_; }

private:
    class Content;
    struct RowEntry {
        double top = 0, height = 0;
        std::any params;
        std::unique_ptr<TableRow> rendered;
    };

    bool onTouchEvent(const TouchEvent& e);
    void contentMoved();
    void syncRows();
    void renderRow(int i);
    void unrenderRow(int i);
    void stopMotion();
    void release(double speed);
    void springBack();
    int64_t now() const;
    void computeClip(Resources& res);

    TableViewOptions options_;
    Rect* hitArea_ = nullptr;
    Image* background_ = nullptr;
    Group* window_ = nullptr;
    Content* content_ = nullptr;
    std::vector<RowEntry> rows_;
    Bounds clip_;
    int64_t renderCount_ = 0;
    bool syncing_ = false;

    // The drag in progress.
    bool dragging_ = false;
    double dragStartFinger_ = 0, dragStartOffset_ = 0;
    struct Sample {
        int64_t t;
        double y;
    };
    std::vector<Sample> samples_;
};

}  // namespace engine
