/*
 * Keeps a list of row records with fixed tops and heights, and builds display objects just for the
 * rows that overlap the view's box. Scrolling is a change of the content group's y, after which
 * syncRows() compares each record with the visible range and renders or removes its group. A drag
 * sets y directly and gathers timed finger samples; on release they become a speed, which starts a
 * glide or a spring-back tween. Each tween frame returns through the content group to syncRows().
 * Jumps and new touches cancel that tween first, or its next frame would overwrite their position.
 */
#include "engine/display/table_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/stage.hpp"

namespace engine {

// The group that holds the rendered rows and moves with the scrolling. Every change of its
// position (a drag, a glide's frame, a jump) brings the rendered rows up to date.
class TableView::Content final : public Group {
public:
    explicit Content(TableView& owner) : owner_(owner) {}
    // Tween frames arrive here, but a plain assignment to y does not, so code that assigns it
    // calls syncRows() itself.
    void tweenSet(TweenProperty p, double value) override {
        Group::tweenSet(p, value);
        if (p == TweenProperty::y) owner_.contentMoved();
    }

private:
    TableView& owner_;
};

TableView::TableView(Resources& res, TableViewOptions options) : options_(std::move(options)) {
    anchorX = 0;
    anchorY = 0;
    x = options_.left;
    y = options_.top;

    // Takes the touches anywhere in the box, rows or no rows.
    hitArea_ = add<Rect>(options_.width, options_.height);
    hitArea_->anchorX = hitArea_->anchorY = 0;
    hitArea_->isVisible = false;
    // Stage::collect() skips an object that is neither visible nor hit-testable, and counts a
    // group as hit only through a child. This unseen box therefore catches touches where no row
    // lies.
    hitArea_->isHitTestable = true;

    if (!options_.backgroundFile.empty()) {
        background_ = add<Image>(res, options_.backgroundFile, options_.width, options_.height);
        background_->anchorX = background_->anchorY = 0;
    }
    // The window stays put and clips; the content inside it moves.
    computeClip(res);
    window_ = add<Group>();
    window_->clipBounds = clip_;
    content_ = window_->insert(std::make_unique<Content>(*this));
    onTouch([this](const TouchEvent& e) { return onTouchEvent(e); });
}

TableView::~TableView() {
    // The rows' groups belong to the content group, which goes with the view's children.
    for (RowEntry& row : rows_) row.rendered.reset();
}

// Example: a 160 pixel wide mask on a 320 wide view has scale 2, so white columns 10 to 149 clip
// to 20..300.
void TableView::computeClip(Resources& res) {
    clip_ = Bounds{0, 0, options_.width, options_.height};
    if (options_.maskFile.empty()) return;
    const auto mask = res.image(options_.maskFile);
    if (!mask || mask->bitmap->width() == 0 || mask->bitmap->height() == 0) return;
    const Bitmap& bm = *mask->bitmap;
    // The box starts inside out, so the first bright pixel sets all four edges; x1 still at -1
    // afterwards means none was found.
    int x0 = bm.width(), y0 = bm.height(), x1 = -1, y1 = -1;
    for (int py = 0; py < bm.height(); ++py) {
        for (int px = 0; px < bm.width(); ++px) {
            const Color c = bm.at(px, py);
            const int lum = (c.r + c.g + c.b) / 3;
            if (c.a < 128 || lum < 128) continue;
            x0 = std::min(x0, px);
            y0 = std::min(y0, py);
            x1 = std::max(x1, px);
            y1 = std::max(y1, py);
        }
    }
    if (x1 < 0) {
        clip_ = Bounds{};  // an all-black mask shows nothing
        return;
    }
    const double sx = options_.width / bm.width(), sy = options_.height / bm.height();
    clip_ = Bounds{x0 * sx, y0 * sy, (x1 + 1) * sx, (y1 + 1) * sy};
}

void TableView::insertRow(TableRowOptions options) {
    RowEntry row;
    // Read before the push, so the row starts where the last one ends: heights 56, 56, 40 give
    // tops 0, 56, 112 and a total of 152.
    row.top = contentHeight();
    row.height = std::max(0.0, options.rowHeight);
    row.params = std::move(options.params);
    rows_.push_back(std::move(row));
    syncRows();
}

void TableView::deleteAllRows() {
    stopMotion();
    dragging_ = false;
    // Must come before the clear: the records hold the pointers needed to take the groups out of
    // the content.
    for (int i = 0; i < getNumRows(); ++i) unrenderRow(i);
    rows_.clear();
    content_->y = 0;
}

double TableView::contentHeight() const {
    return rows_.empty() ? 0 : rows_.back().top + rows_.back().height;
}

// Rows totalling 500 in a 200 high view give -300; a total of 152 gives 0, so short lists rest at
// the top.
double TableView::minContentPosition() const { return std::min(0.0, options_.height - contentHeight()); }

double TableView::getContentPosition() const { return content_->y; }

void TableView::setContentPosition(double offset) {
    stopMotion();
    content_->y = std::clamp(offset, minContentPosition(), 0.0);
    syncRows();
}

void TableView::scrollToIndex(int index) {
    stopMotion();
    if (rows_.empty()) {
        content_->y = 0;
        return;
    }
    // The empty case has returned by now, since clamping to 1..0 would be undefined.
    index = std::clamp(index, 1, getNumRows());
    content_->y = -rows_[static_cast<size_t>(index - 1)].top;
    syncRows();
}

std::vector<TableRow*> TableView::renderedRows() const {
    std::vector<TableRow*> out;
    for (const RowEntry& row : rows_)
        if (row.rendered) out.push_back(row.rendered.get());
    return out;
}

TableRow* TableView::renderedRow(int index) const {
    if (index < 1 || index > getNumRows()) return nullptr;
    return rows_[static_cast<size_t>(index - 1)].rendered.get();
}

bool TableView::isMoving() const { return content_->tweenCount() > 0; }

// Off the stage every sample gets time 0, which leaves the release speed at zero.
int64_t TableView::now() const { return stage() ? stage()->tweens().now() : 0; }

void TableView::contentMoved() { syncRows(); }

void TableView::syncRows() {
    // A render callback that scrolls the table comes back here; the nested call returns, so rows
    // do not change under the running loop.
    if (syncing_) return;
    syncing_ = true;
    // The rows that overlap the view's box at the current offset are rendered; the others not.
    const double viewTop = -content_->y, viewBottom = viewTop + options_.height;
    for (int i = 0; i < getNumRows(); ++i) {
        const RowEntry& row = rows_[static_cast<size_t>(i)];
        // Edges that merely touch do not count: at offset -56 with height 200 the range is
        // 56..256, so a row at 0..56 is out and one at 224..280 is in.
        const bool inView = row.height > 0 && row.top < viewBottom && row.top + row.height > viewTop;
        if (inView && !row.rendered) {
            renderRow(i);
        } else if (!inView && row.rendered) {
            unrenderRow(i);
        }
    }
    syncing_ = false;
}

void TableView::renderRow(int i) {
    RowEntry& entry = rows_[static_cast<size_t>(i)];
    auto row = std::make_unique<TableRow>();
    row->index_ = i + 1;
    row->height_ = entry.height;
    row->width_ = options_.width;
    // Copied, not moved, so the row can be rendered again after leaving the view.
    row->params_ = entry.params;
    Group* view = content_->add<Group>();
    view->name = "tableRow";
    view->y = entry.top;
    row->view_ = view;
    // Stored before the callback, so renderedRow() already finds the row while it is being filled.
    entry.rendered = std::move(row);
    ++renderCount_;
    if (options_.onRowRender) options_.onRowRender(*entry.rendered);
}

void TableView::unrenderRow(int i) {
    RowEntry& entry = rows_[static_cast<size_t>(i)];
    if (!entry.rendered) return;
    content_->remove(entry.rendered->view_);
    entry.rendered.reset();
}

void TableView::stopMotion() { content_->cancelTweens(); }

bool TableView::onTouchEvent(const TouchEvent& e) {
    // Measured in the view's units, because the content itself moves during the drag.
    const double fingerY = contentToLocal({e.x, e.y}).y;
    switch (e.phase) {
        case TouchPhase::began:
            stopMotion();
            dragging_ = true;
            dragStartFinger_ = fingerY;
            dragStartOffset_ = content_->y;
            samples_.assign(1, Sample{now(), fingerY});
            return true;
        case TouchPhase::moved: {
            // deleteAllRows() may have ended the drag; the rest of the gesture is then swallowed.
            if (!dragging_) return true;
            double offset = dragStartOffset_ + (fingerY - dragStartFinger_);
            const double lowest = minContentPosition();
            // Past an end the rows lag behind the finger, so the end is felt.
            if (offset > 0) offset *= kOverscrollResistance;
            // With the lowest offset at -300, a drag to -340 shows -320.
            if (offset < lowest) offset = lowest + (offset - lowest) * kOverscrollResistance;
            content_->y = offset;
            syncRows();
            const int64_t t = now();
            samples_.push_back(Sample{t, fingerY});
            std::erase_if(samples_, [t](const Sample& s) { return t - s.t > kSpeedWindowMs; });
            return true;
        }
        case TouchPhase::ended:
        case TouchPhase::cancelled: {
            if (!dragging_) return true;
            dragging_ = false;
            double speed = 0;
            const int64_t t = now();
            // Pruned again because a finger that rested before lifting sends no moves; its old
            // samples must not cause a glide.
            std::erase_if(samples_, [t](const Sample& s) { return t - s.t > kSpeedWindowMs; });
            if (e.phase == TouchPhase::ended && samples_.size() >= 2) {
                const Sample& first = samples_.front();
                const Sample& last = samples_.back();
                if (last.t > first.t) speed = (last.y - first.y) / static_cast<double>(last.t - first.t);
            }
            samples_.clear();
            release(speed);
            return true;
        }
    }
    return true;
}

void TableView::release(double speed) {
    const double offset = content_->y, lowest = minContentPosition();
    if (offset > 0 || offset < lowest) {
        springBack();
        return;
    }
    if (std::abs(speed) < kMinGlideSpeed) return;
    // The glide of a flick: the speed decays exponentially, so the rows travel speed x time
    // constant in all; one that would run past an end stops there.
    const double tau = kMomentumTimeConstantMs;
    // At 0.5 units per ms the glide covers 0.5 x 325 = 162.5 units, so from -100 it wants 62.5 and
    // is cut to 0.
    const double wanted = offset + speed * tau;
    const double target = std::clamp(wanted, lowest, 0.0);
    if (target == offset) return;
    const double time = target == wanted ? 6 * tau : 3 * tau;
    const Easing decay = [tau](double t, double tMax, double start, double delta) {
        if (t >= tMax) return start + delta;
        // The divisor makes the curve reach the full distance at tMax, where the bare exponential
        // would fall just short.
        return start + delta * (1 - std::exp(-t / tau)) / (1 - std::exp(-tMax / tau));
    };
    tween::to(content_, {.y = target}, {.time = time, .easing = decay});
}

void TableView::springBack() {
    // Clamping picks the nearer end: 20 returns to 0, and -320 to a lowest offset of -300.
    const double target = std::clamp(content_->y, minContentPosition(), 0.0);
    tween::to(content_, {.y = target}, {.time = kSpringBackMs, .easing = ease::outExpo});
}

}  // namespace engine
