/*
 * Turns lists of scores into rows of a scrolling table and draws each row when the view asks for
 * it. The build methods only store a small record per row, of a local or a weekly type, and the
 * render callback later picks the drawing by that type. Rows are added after those already there,
 * so the old ones must be deleted before a rebuild. Weekly rows also fetch a profile picture,
 * which may arrive after its row has gone, so the drawing code checks that the row still lives.
 */
#include "game/screens/homeScoreTable.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/text.hpp"
#include "game/config/edition.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/scripts/profilePictureCache.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

constexpr double kContentWidth = 320;
constexpr double kPositionX = 10;
constexpr double kPictureX = 38;  // left edge of the picture
// The picture ends at 38 + 50 = 88, which leaves a gap of 8. With a name box 100 wide, names end
// by 196, clear of short scores that grow leftwards from 306.
constexpr double kNameX = 96;
constexpr double kScoreRight = 306;
constexpr double kLocalScoreRight = 290;
constexpr double kPositionSize = 18;
constexpr double kNameSize = 13;
constexpr double kSmallestNameSize = 9;
constexpr double kScoreSize = 17;
constexpr double kLocalSize = 20;
constexpr engine::Color kTextColour{255, 255, 255, 255};
constexpr engine::Color kDimText{214, 200, 240, 255};
// The player's own row reads in the colour of the game's titles.
constexpr engine::Color kPlayerColour{255, 210, 63, 255};
constexpr engine::Color kSeparator{255, 255, 255, 36};

// A text placed by its left (or right) edge and its vertical middle.
engine::Text* addText(engine::Group& parent, engine::Resources& res, const std::string& text, const std::string& font,
                      double size, engine::Color colour, double x, double y, double anchorX) {
    auto* t = parent.add<engine::Text>(res, engine::TextOptions{.text = text, .font = font, .fontSize = size,
                                                                .color = colour});
    t->anchorX = anchorX;
    t->anchorY = 0.5;
    t->x = x;
    t->y = y;
    return t;
}

// One line of a name, made to fit `width`: a smaller size first, then cut with "...".
std::string fitLine(engine::Resources& res, std::string text, const std::string& font, double& size, double width) {
    while (size > kSmallestNameSize && engine::Text::measure(res, text, font, size) > width) size -= 1;
    // The size is handed back through the reference, so the caller must draw with the reduced
    // value, not the one it passed in. From 13 it takes at most four steps down to 9.
    if (engine::Text::measure(res, text, font, size) <= width) return text;
    // The dots are measured along with the text, so the result fits as a whole. If even the dots
    // are too wide, the text runs empty and the dots alone are returned.
    while (!text.empty() && engine::Text::measure(res, text + "...", font, size) > width) {
        text.pop_back();
        // Never leave half of a multi-byte character behind.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        // What is left at the end may be the lead byte of the character just cut. For a three-byte
        // character, the first pop takes its last byte, the loop its middle byte, and this line
        // its lead byte.
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
    }
    return text + "...";
}

}  // namespace

HomeScoreTable::HomeScoreTable(engine::Group& parent, engine::Resources& resources, const Edition& edition,
                               ProfilePictureCache& pictures, double top, double height)
    : resources_(resources), edition_(edition), pictures_(pictures) {
    // The render callback holds this object's address, so the table must stay where it is in
    // memory while the view can still draw rows. A negative height, from a screen with too little
    // room, becomes 0.
    view_ = parent.add<engine::TableView>(
        resources, engine::TableViewOptions{.left = 0,
                                            .top = top,
                                            .width = kContentWidth,
                                            .height = std::max(0.0, height),
                                            .backgroundFile = kBackground,
                                            .maskFile = kMask,
                                            .onRowRender = [this](engine::TableRow& row) { renderRow(row); }});
    view_->name = "scoreTable";
}

void HomeScoreTable::buildLocalRows(const LocalScoreDetails::Scores& scores) {
    playerRow_ = 0;
    for (int64_t score : scores) view_->insertRow({.rowHeight = kRowHeight, .params = LocalRow{score}});
}

// The player's position is worked out before any row is inserted, because each row stores whether
// it is the player's. Each row keeps its own copy of the record, so drawing it later does not
// depend on the list passed in.
void HomeScoreTable::buildWeeklyRows(const engine::Json& highScores, const engine::Json& playerFbuid) {
    playerRow_ = 0;
    if (!highScores.is_array()) return;
    const int position = playerPosition(highScores, playerFbuid);
    int i = 0;
    for (const engine::Json& record : highScores) {
        ++i;
        view_->insertRow({.rowHeight = kRowHeight, .params = WeeklyRow{record, i == position}});
    }
    playerRow_ = position;
    // A player at position 5 puts row 4 at the top; position 1, or 0 for no match, puts row 1
    // there.
    view_->scrollToIndex(topRowFor(position));
}

void HomeScoreTable::deleteAllRows() {
    view_->deleteAllRows();
    playerRow_ = 0;
}

int HomeScoreTable::playerPosition(const engine::Json& highScores, const engine::Json& playerFbuid) {
    if (!highScores.is_array()) return 0;
    int position = 0, i = 0;
    for (const engine::Json& record : highScores) {
        ++i;
        // The search goes on after a match, so with matches at 3 and 7 the answer is 7. Malformed
        // records are counted too, which keeps the position in step with the row numbers.
        if (record.is_object() && record.contains("fbuid") && HighScoreDetails::sameUser(record["fbuid"], playerFbuid)) position = i;
    }
    return position;
}

void HomeScoreTable::renderRow(engine::TableRow& row) {
    // The line is inset by 12 on both sides, hence the width less 24, and lies on the row's last
    // unit of height.
    auto* line = row.view().add<engine::Rect>(row.width() - 24, 1);
    line->anchorX = 0;
    line->anchorY = 0;
    line->x = 12;
    line->y = row.height() - 1;
    line->setFillColor(kSeparator);
    if (const auto* local = row.paramsAs<LocalRow>()) {
        renderLocal(row, *local);
    } else if (const auto* weekly = row.paramsAs<WeeklyRow>()) {
        renderWeekly(row, *weekly);
    }
}

void HomeScoreTable::renderLocal(engine::TableRow& row, const LocalRow& data) {
    const double mid = row.height() / 2;
    addText(row.view(), resources_, std::to_string(row.index()) + ".", edition_.russoOne, kLocalSize, kDimText, 30,
            mid, 0);
    // Anchored by the right edge, so scores of different lengths line up on their last digit.
    addText(row.view(), resources_, TextUtil::scoreToCommaString(data.score), edition_.russoOne, kLocalSize,
            kTextColour, kLocalScoreRight, mid, 1);
}

void HomeScoreTable::renderWeekly(engine::TableRow& row, const WeeklyRow& data) {
    const double mid = row.height() / 2;
    const engine::Color colour = data.isPlayer ? kPlayerColour : kTextColour;
    addText(row.view(), resources_, std::to_string(row.index()), edition_.russoOne, kPositionSize,
            data.isPlayer ? kPlayerColour : kDimText, kPositionX, mid, 0);

    // A record without an id still gets its row; the picture lookup is then given a null id.
    const engine::Json fbuid = data.record.is_object() && data.record.contains("fbuid") ? data.record["fbuid"]
                                                                                       : engine::Json();
    showPicture(row, fbuid);

    // The name on two lines in a box 100 wide: first name above, last name below.
    const std::string lines[2] = {HighScoreDetails::textIn(data.record, "first_name"), HighScoreDetails::textIn(data.record, "last_name")};
    for (int i = 0; i < 2; ++i) {
        // The size starts afresh for each line, so a long first name that had to shrink does not
        // shrink the last name. In a row 56 high the two lines are centred at 20 and 36.
        double size = kNameSize;
        const std::string shown = fitLine(resources_, lines[i], edition_.russoOne, size, kNameBoxWidth);
        auto* t = addText(row.view(), resources_, shown, edition_.russoOne, size, colour, kNameX,
                          mid + (i == 0 ? -8 : 8), 0);
        t->name = i == 0 ? "firstName" : "lastName";
    }
    addText(row.view(), resources_, TextUtil::scoreToCommaString(HighScoreDetails::numberIn(data.record, "highScore")),
            edition_.russoOne, kScoreSize, colour, kScoreRight, mid, 1);
}

// Asks the cache for the picture and either places the file at once or leaves that to the callback
// when a download is under way.
void HomeScoreTable::showPicture(engine::TableRow& row, const engine::Json& fbuid) {
    engine::Group* view = &row.view();
    const double y = row.height() / 2;
    // A picture that cannot be read (or is refused) gives way to the default picture; only
    // when that cannot be read either is the place left empty.
    auto place = [this, y](engine::Group& into, const std::filesystem::path& file) {
        auto* picture = into.add<engine::Image>(resources_, file, kPictureSize, kPictureSize);
        if (!picture->loaded()) {
            engine::log("Profile picture not shown: cannot read " + file.string());
            picture->removeSelf();
            const std::filesystem::path fallback(ProfilePictureCache::kDefaultPicture);
            // The default picture itself was the one that failed, so trying it again would be
            // pointless.
            if (file == fallback) return;
            picture = into.add<engine::Image>(resources_, fallback, kPictureSize, kPictureSize);
            if (!picture->loaded()) {
                picture->removeSelf();
                return;
            }
        }
        picture->name = "profilePicture";
        picture->anchorX = 0;
        picture->x = kPictureX;
        picture->y = y;
    };
    // The callback holds a plain pointer to the row's view, which dangles once the row is
    // destroyed. This token tells whether the view still exists and must be checked before the
    // pointer is used.
    const std::weak_ptr<void> alive = view->lifeToken();
    const auto lookup = pictures_.find(fbuid, [view, alive, place](const std::optional<std::filesystem::path>& file) {
        if (alive.expired()) {
            engine::log("Profile picture not shown: its row has scrolled away");
            return;
        }
        place(*view, file ? *file : std::filesystem::path(ProfilePictureCache::kDefaultPicture));
    });
    // The picture's place stays empty until the download answers; the callback then fills it, with
    // the default picture if no file came.
    if (lookup.source == ProfilePictureCache::Lookup::Source::downloading) return;
    place(*view, lookup.file);
}

}  // namespace game
