#include "engine/display/table_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/display/rect.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A table 200 high at (0, 100) on a stage of 320 x 480, rows of 56 (so three and a bit fit),
// each row a red box with the row's number as its name.
struct TableViewTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("quillow-tableview-" + std::to_string(::getpid()));
    std::unique_ptr<Resources> res;
    Stage stage;
    TableView* table = nullptr;
    int64_t clock = 0;
    bool tappableRows = false;

    void SetUp() override {
        fs::create_directories(root / "assets/images");
        // A 32 x 22 mask: black with a white inner box from (4, 2) to (28, 20) exclusive.
        Bitmap mask(32, 22);
        mask.fill({0, 0, 0, 255});
        for (int y = 2; y < 20; ++y)
            for (int x = 4; x < 28; ++x) mask.row(y)[x] = Bitmap::pack({255, 255, 255, 255});
        mask.markChanged();
        ASSERT_TRUE(Resources::savePng(mask, root / "assets/images/mask.png"));
        Bitmap bg(8, 8);
        bg.fill({40, 20, 80, 255});
        ASSERT_TRUE(Resources::savePng(bg, root / "assets/images/bg.png"));
        res = std::make_unique<Resources>(root, 1);
    }
    void TearDown() override { fs::remove_all(root); }

    void make(fs::path mask = {}) {
        table = stage.root().add<TableView>(
            *res, TableViewOptions{.left = 0,
                                   .top = 100,
                                   .width = 320,
                                   .height = 200,
                                   .backgroundFile = "assets/images/bg.png",
                                   .maskFile = std::move(mask),
                                   .onRowRender = [this](TableRow& row) {
                                       auto* box = row.view().add<Rect>(row.width(), row.height() - 2);
                                       box->anchorX = box->anchorY = 0;
                                       box->setFillColor({255, 0, 0, 255});
                                       box->name = std::to_string(row.index());
                                       if (tappableRows) box->onTap([](const TapEvent&) { return true; });
                                   }});
    }
    void addRows(int n) {
        for (int i = 0; i < n; ++i) table->insertRow({.rowHeight = 56, .params = i + 1});
    }
    std::vector<int> shown() const {
        std::vector<int> out;
        for (TableRow* r : table->renderedRows()) out.push_back(r->index());
        return out;
    }
    // One frame of 1000/60 ms.
    void frame() {
        clock += 16;
        stage.tweens().update(clock);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // A drag from y0 to y1 at x 160 in `steps` moves, one frame apart.
    // With `holdFrames`, the finger rests that long before it comes up.
    void drag(double y0, double y1, int steps, int holdFrames = 0) {
        stage.touch(TouchPhase::began, 160, y0);
        for (int i = 1; i <= steps; ++i) {
            frame();
            stage.touch(TouchPhase::moved, 160, y0 + (y1 - y0) * i / steps);
        }
        frames(holdFrames);
        stage.touch(TouchPhase::ended, 160, y1);
    }
};

}  // namespace

TEST_F(TableViewTest, RendersOnlyTheRowsInView) {
    make();
    addRows(12);
    // 200 high: rows 1..4 overlap the box (row 4 starts at 168).
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(table->renderCount(), 4);
    EXPECT_EQ(table->getNumRows(), 12);
    EXPECT_DOUBLE_EQ(table->contentHeight(), 12 * 56);
    EXPECT_DOUBLE_EQ(table->minContentPosition(), 200 - 12 * 56);
    ASSERT_NE(table->renderedRow(2), nullptr);
    EXPECT_EQ(*table->renderedRow(2)->paramsAs<int>(), 2);
    EXPECT_EQ(table->renderedRow(5), nullptr);

    table->deleteAllRows();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(table->getNumRows(), 0);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), 0);
}

TEST_F(TableViewTest, ScrollToIndexJumpsAtOnceAndRendersTheNewRows) {
    make();
    addRows(12);
    const int64_t before = table->renderCount();
    table->scrollToIndex(6);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), -5 * 56);
    EXPECT_FALSE(table->isMoving());
    // Rows 6..9 now (row 9 starts at 448 = 280 + 168).
    EXPECT_EQ(shown(), (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(table->renderCount(), before + 4);

    // Out of range clamps to the rows there are; an empty table stays at the top.
    table->scrollToIndex(0);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), 0);
    table->scrollToIndex(99);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), -11 * 56);
    table->deleteAllRows();
    table->scrollToIndex(3);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), 0);
}

TEST_F(TableViewTest, DragScrollsAndAFlickGlidesOnThenStops) {
    make();
    addRows(30);
    // A drag of 100 up, held still before the finger comes up: follows the finger, no glide.
    drag(280, 180, 10, 8);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), -100);
    EXPECT_FALSE(table->isMoving());

    // A flick of 120 in 4 frames: the rows glide on in the same direction, slowing down.
    drag(280, 160, 4);
    const double atRelease = table->getContentPosition();
    EXPECT_DOUBLE_EQ(atRelease, -220);
    EXPECT_TRUE(table->isMoving());
    frames(5);
    const double early = table->getContentPosition();
    frames(5);
    const double later = table->getContentPosition();
    EXPECT_LT(early, atRelease);
    EXPECT_LT(later, early);
    EXPECT_LT(early - later, atRelease - early);  // slower and slower
    frames(200);
    EXPECT_FALSE(table->isMoving());
    const double rest = table->getContentPosition();
    EXPECT_LT(rest, atRelease - 300);  // speed 120/48 per ms for 325 ms: about 800 on
    // The rows in view follow the offset.
    const int first = static_cast<int>(-rest / 56) + 1;
    EXPECT_EQ(shown().front(), first);

    // A touch stops a glide where it is.
    drag(300, 120, 3);
    frames(3);
    const double gliding = table->getContentPosition();
    stage.touch(TouchPhase::began, 160, 200);
    frames(5);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), gliding);
    stage.touch(TouchPhase::ended, 160, 200);
}

TEST_F(TableViewTest, DraggingPastAnEndSpringsBack) {
    make();
    addRows(12);
    // Down from the top: the rows lag at half the finger's way, then return to 0.
    drag(120, 220, 20);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), 50);
    frames(60);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), 0);
    EXPECT_FALSE(table->isMoving());

    // A flick towards the bottom end stops at the last row's bottom.
    for (int i = 0; i < 4; ++i) {
        drag(290, 110, 3);
        frames(200);
    }
    EXPECT_DOUBLE_EQ(table->getContentPosition(), table->minContentPosition());
    EXPECT_EQ(shown().back(), 12);

    // Rows that fit never scroll.
    table->deleteAllRows();
    addRows(2);
    drag(250, 150, 10);
    frames(60);
    EXPECT_DOUBLE_EQ(table->getContentPosition(), 0);
}

TEST_F(TableViewTest, TheMaskClipsDrawingAndTouches) {
    tappableRows = true;
    make("assets/images/mask.png");
    addRows(12);
    // The mask's white box (4..28 of 32, 2..20 of 22) stretched over 320 x 200.
    EXPECT_DOUBLE_EQ(table->clipArea().xMin, 40);
    EXPECT_DOUBLE_EQ(table->clipArea().xMax, 280);
    EXPECT_NEAR(table->clipArea().yMin, 200.0 * 2 / 22, 1e-9);
    EXPECT_NEAR(table->clipArea().yMax, 200.0 * 20 / 22, 1e-9);

    // Drawn at scale 1: red rows inside the window only; the page beneath elsewhere.
    stage.background = {0, 0, 255, 255};
    SoftRenderer r(320, 480);
    stage.draw(r);
    auto px = r.readPixels();
    EXPECT_EQ(px->at(160, 150).r, 255);  // inside the window: a row
    EXPECT_EQ(px->at(20, 150).r, 40);    // left of the window: the background, no row
    EXPECT_EQ(px->at(160, 105).r, 40);   // above it (inside the table's box)
    EXPECT_EQ(px->at(160, 350).b, 255);  // below the table: the stage
    // The background is not clipped by the mask.
    EXPECT_EQ(px->at(20, 150).g, 20);

    // Rows outside the window cannot be touched there; the table itself takes the touch
    // anywhere in its box (to be dragged).
    const auto rowsAt = [this](double x, double y) {
        int rows = 0;
        for (DisplayObject* o : stage.objectsAt(x, y)) rows += o->name.empty() ? 0 : 1;
        return rows;
    };
    EXPECT_EQ(rowsAt(160, 150), 1);
    EXPECT_EQ(rowsAt(20, 150), 0);
    EXPECT_EQ(rowsAt(160, 105), 0);
    EXPECT_EQ(stage.objectsAt(20, 150).size(), 1u);  // the table
    EXPECT_TRUE(stage.objectsAt(160, 320).empty());   // below it
}
