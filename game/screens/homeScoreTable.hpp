#pragma once
// The scrolling table in the middle of the home screen: this week's scores of the player and
// their friends (position, picture, name on two lines, score), scrolled so that the player's
// own row is the second one shown; or, where the edition keeps its scores on the device, the
// local top ten. Rows are drawn only when they scroll into view; friends' pictures come from
// the picture cache.

#include <cstdint>
#include <string>

#include "engine/display/table_view.hpp"
#include "engine/system/json.hpp"
#include "game/gameScripts/localScoreDetails.hpp"

namespace engine {
class Group;
class Resources;
}  // namespace engine

namespace game {

struct Edition;
class ProfilePictureCache;

class HomeScoreTable {
public:
    static constexpr double kRowHeight = 56;
    static constexpr double kPictureSize = 50;
    static constexpr double kNameBoxWidth = 100;
    static constexpr const char* kBackground = "assets/images/tableBG.png";
    static constexpr const char* kMask = "assets/images/tableMask.png";

    /// The table at (0, top) of `parent`, `height` high and as wide as the content area.
    /// Every reference must outlive the table.
    HomeScoreTable(engine::Group& parent, engine::Resources& resources, const Edition& edition,
                   ProfilePictureCache& pictures, double top, double height);

    /// Ten rows of the local top ten, best first; "1." to "10." and the score (0 shown as 0).
    void buildLocalRows(const LocalScoreDetails::Scores& scores);
    /// One row per record of the weekly table `highScores` (a list of score records in
    /// ranking order), then scrolls at once so that the row above the player's is at the top.
    /// Anything but a list gives no rows.
    void buildWeeklyRows(const engine::Json& highScores, const engine::Json& playerFbuid);
    /// Removes every row.
    void deleteAllRows();

    /// The position (1-based) of the player's row: the last record whose fbuid is the
    /// player's; 0 when there is none.
    static int playerPosition(const engine::Json& highScores, const engine::Json& playerFbuid);
    /// The row put at the top for a player at `position`: max(1, position - 1).
    static int topRowFor(int position) { return position - 1 > 1 ? position - 1 : 1; }

    engine::TableView& view() const { return *view_; }
    /// The position of the player's row in the weekly rows built last (0: none or local rows).
    int playerRow() const { return playerRow_; }

private:
    struct LocalRow {
        int64_t score = 0;
    };
    struct WeeklyRow {
        engine::Json record;
        bool isPlayer = false;
    };
    void renderRow(engine::TableRow& row);
    void renderLocal(engine::TableRow& row, const LocalRow& data);
    void renderWeekly(engine::TableRow& row, const WeeklyRow& data);
    void showPicture(engine::TableRow& row, const engine::Json& fbuid);

    engine::Resources& resources_;
    const Edition& edition_;
    ProfilePictureCache& pictures_;
    engine::TableView* view_ = nullptr;
    int playerRow_ = 0;
};

}  // namespace game
