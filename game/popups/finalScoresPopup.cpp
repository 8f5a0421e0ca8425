/*
 * Shows the final table of a week that is over: the leading rows, the player's own row, a message
 * chosen by place and, when there is a text for it, a share button. FinalResults::of turns the
 * backend's answer into rows and texts without touching the display. prepare resets the objects
 * made by build, requests the table and starts the new week; the answer reaches showResults, which
 * fills in the message and lays out the rows below it. The callbacks of the table request and of
 * sharing compare visit_ and alive_ first, so an answer for an earlier opening or a destroyed
 * overlay changes nothing.
 */
#include "game/popups/finalScoresPopup.hpp"

#include <algorithm>
#include <utility>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/group.hpp"
#include "engine/display/image.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/textUtil.hpp"
#include "game/scripts/utcTime.hpp"

namespace game {

namespace {

constexpr double kCentreX = 160;
constexpr double kCloseX = 284, kCloseY = 36, kCloseSize = 32;
// The title keeps clear of the close button on either side, however long the translation.
constexpr double kTitleRoom = 2 * (kCloseX - kCloseSize / 2 - kCentreX - 4);
constexpr double kShareWidth = 120, kShareHeight = 40;
constexpr double kPlaceX = 34;
constexpr double kNameX = 64;
constexpr double kScoreRightX = 290;
constexpr double kSmallestNameSize = 8;

// A text of the string tables on screen: "|" starts a new line.
std::string withLineBreaks(std::string text) {
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

}  // namespace

// The search resumes behind the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends. An empty placeholder would match at every position and never
// finish, hence the early return.
std::string replacePlaceholder(std::string text, std::string_view placeholder, std::string_view value) {
    if (placeholder.empty()) return text;
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// The place is the record's index in the table plus one, so the backend's order is taken as the
// ranking. A player in seventh place yields rows 1, 2, 3 and 7; one in second place yields rows 1
// and 2; a player who is not found yields up to three leaders. A null or non-array table yields no
// rows.
FinalResults FinalResults::of(const KsResult& table, const engine::Json& fbuid,
                              const std::function<std::string(const std::string&)>& getString) {
    FinalResults out;
    const engine::Json* playerRecord = nullptr;
    if (table && table->is_array()) {
        int64_t position = 0;
        for (const engine::Json& record : *table) {
            ++position;
            // A record without an "fbuid" still counts as a position but can't be the player; the
            // key is tested before it is read.
            const bool isPlayer = record.is_object() && record.contains("fbuid") &&
                                  HighScoreDetails::sameUser(record["fbuid"], fbuid);
            // The leaders get their rows as the walk passes them; it ends at the player.
            if (position <= 3) out.rows.push_back({position, record});
            if (isPlayer) {
                out.playerPosition = position;
                playerRecord = &record;
                if (position > 3) out.rows.push_back({position, record});
                break;
            }
        }
    }

    const int64_t score = playerRecord ? HighScoreDetails::numberIn(*playerRecord, "highScore") : 0;
    // A player who is listed with a score of 0 is treated like one who is absent: the rows
    // gathered so far stay, but shareKey and shareText remain unset.
    if (!playerRecord || score <= 0) {
        out.messageKey = "noScoreMsg";
        out.message = getString(out.messageKey);
        return out;
    }

    // playerPosition is set together with playerRecord, so it holds a value here. The bands are 1,
    // 2 to 3, 4 to 10, and 11 onwards; the order of the tests matters, as each relies on the
    // earlier ones having failed.
    const int64_t place = *out.playerPosition;
    if (place == 1) {
        out.messageKey = "firstPlaceMsg";
        out.shareKey = "firstPlaceFbMsg";
    } else if (place <= 3) {
        out.messageKey = "topThreeMsg";
        out.shareKey = "topThreeFbMsg";
    } else if (place <= 10) {
        out.messageKey = "topTenMsg";
        out.shareKey = "topTenFbMsg";
    } else {
        out.messageKey = "notRankedMsg";
        out.shareKey = "notRankedFbMsg";
    }
    const std::string rank = TextUtil::positionToString(place);
    out.message = replacePlaceholder(getString(out.messageKey), "<RANK>", rank);
    // The name goes in last, so a name holding a placeholder is shown as it is.
    std::string share = getString(*out.shareKey);
    share = replacePlaceholder(std::move(share), "<RANK>", rank);
    share = replacePlaceholder(std::move(share), "<SCORE>", TextUtil::scoreToCommaString(score));
    share = replacePlaceholder(std::move(share), "<NAME>", HighScoreDetails::textIn(*playerRecord, "first_name"));
    out.shareText = std::move(share);
    return out;
}

FinalScoresPopup::FinalScoresPopup(Game& game)
    : Overlay(game, {.style = Style::offer, .tintOpacity = kTintOpacity, .raiseForAds = true, .adRaise = kAdRaise}) {}

// Callbacks hold this flag weakly; an expired flag and a false one both tell them to leave the
// overlay alone.
FinalScoresPopup::~FinalScoresPopup() { *alive_ = false; }

// Places what has a fixed position. The heights of the spinner and the share button depend on the
// message, so prepare and layoutRows set them.
void FinalScoresPopup::build() {
    engine::Resources& res = game().platform().resources();
    content_ = panel().add<engine::Group>();
    content_->name = "finalScores";

    auto* box = content_->add<engine::Image>(res, "assets/images/largeDialogBox.png", UiBuilder::kLargeDialogWidth,
                                             UiBuilder::kLargeDialogHeight);
    box->name = "largeDialogBox";
    box->x = engine::Metrics::kContentWidth / 2;
    box->y = engine::Metrics::kContentHeight / 2;
    // The panel is lifted for the banner by its own, smaller amount (the look's adRaise).
    framePanel(*box);

    title_ = content_->insert(game().uiBuilder().BuildDropShadowText(game().getString("fbResultTitle"),
                                                                    game().edition().londrinaSolid, kTitleSize));
    title_->name = "dialogTitle";
    title_->x = kCentreX;
    title_->y = kTitleY;
    // kTitleRoom is 2 * (284 - 16 - 160 - 4) = 208, so a title 260 wide is scaled to 0.8 and one
    // of 208 or less keeps its size.
    if (title_->width() > kTitleRoom) title_->xScale = title_->yScale = kTitleRoom / title_->width();

    spinner_ = content_->add<engine::Image>(res, "assets/images/spinner.png", 48, 48);
    spinner_->name = "spinner";
    spinner_->x = kCentreX;

    message_ = content_->add<engine::Text>(res, engine::TextOptions{.font = game().edition().russoOne,
                                                                    .fontSize = kTextSize,
                                                                    .width = kMessageWidth,
                                                                    .align = engine::TextAlign::center,
                                                                    .color = engine::colors::white});
    message_->name = "message";
    message_->anchorX = 0.5;
    // Anchored at its top edge, the message grows downwards, which is why the items below it are
    // placed at kMessageTop plus its height.
    message_->anchorY = 0;
    message_->x = kCentreX;
    message_->y = kMessageTop;

    rowsGroup_ = content_->add<engine::Group>();
    rowsGroup_->name = "rows";

    closeButton_ = content_->add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = "assets/images/window-close.png",
                                   .width = kCloseSize,
                                   .height = kCloseSize,
                                   .onRelease = withFeedback([this] {
                                       // While a share is pending the button does nothing; the
                                       // share's own callback closes the overlay.
                                       if (!sharing_) close();
                                   })});
    closeButton_->name = "close";
    closeButton_->x = kCloseX;
    closeButton_->y = kCloseY;

    shareButton_ = content_->add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = "assets/images/fbShare.png",
                                   .width = kShareWidth,
                                   .height = kShareHeight,
                                   .onRelease = withFeedback([this] { share(); })});
    shareButton_->name = "share";
    shareButton_->x = kCentreX;
}

void FinalScoresPopup::prepare() {
    // Raised before the request is made, so that callbacks of earlier openings no longer match.
    ++visit_;
    waiting_ = true;
    // Has to be reset here: a share callback from an earlier visit returns before it clears the
    // flag.
    sharing_ = false;
    results_.reset();

    shareButton_->isVisible = false;
    rowsGroup_->removeAll();
    message_->setText(withLineBreaks(game().getString("fbResultWait")));
    spinner_->isVisible = true;
    spinner_->y = kMessageTop + message_->height() + 40;
    spin(*spinner_);

    const PlayerDetails* profile = game().playerDetails();
    // The week whose final table is due: the home screen names it; a profile that somehow
    // lacks it falls back to the week of its best.
    week_ = profile && profile->showScoresWeek ? *profile->showScoresWeek
            : profile                          ? UtcTime::getWeekNumFromUtcTime(profile->highScoreTime)
                                               : 0;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t visit = visit_;
    game().kumulosApi().getHighScoresWithTimeNoNewScore(
        [this, alive, visit](const KsResult& table) {
            // The alive test comes first because visit_ and waiting_ are members and may be read
            // only while the overlay exists. waiting_ also drops a second answer within the same
            // visit.
            if (auto a = alive.lock(); !a || !*a || visit != visit_ || !waiting_) return;
            showResults(table);
        },
        week_);

    // Runs on opening, not on the answer, so a failed request doesn't hold the new week back.
    // week_ is already chosen by now and is not affected by what this changes in the profile.
    startNewWeek();
}

// Acts as a tap on the close button does, including the feedback and the refusal while a share is
// pending.
Overlay::BackFunc FinalScoresPopup::confirmFunction() {
    return [this] {
        if (sharing_) return;
        buttonFeedback(game(), *closeButton_);
        close();
    };
}

// Raising visit_ here also turns away a share callback that arrives after the overlay has gone.
void FinalScoresPopup::left() {
    // An answer arriving after the overlay went belongs to no visit.
    ++visit_;
    waiting_ = false;
    stopSpinner();
}

void FinalScoresPopup::startNewWeek() {
    if (PlayerDetails* profile = game().playerDetails()) profile->startNewWeek();
}

// Can run twice in one visit, first when the results arrive and again when the overlay leaves.
void FinalScoresPopup::stopSpinner() {
    stopSpinning(*spinner_);
    spinner_->isVisible = false;
}

// The message has to be set before layoutRows, which measures its height. A null table comes
// through here as well and ends in the "noScoreMsg" text with no rows and no share text.
void FinalScoresPopup::showResults(const KsResult& table) {
    waiting_ = false;
    const PlayerDetails* profile = game().playerDetails();
    results_ = FinalResults::of(table, profile ? profile->fbuid : engine::Json(),
                                [this](const std::string& key) { return game().getString(key); });
    stopSpinner();
    message_->setText(withLineBreaks(results_->message));
    shareButton_->isVisible = results_->canShare();
    layoutRows();
}

void FinalScoresPopup::layoutRows() {
    rowsGroup_->removeAll();
    double top = kMessageTop + message_->height() + kRowsGap;
    for (size_t i = 0; i < results_->rows.size(); ++i) {
        addRow(results_->rows[i], top);
        top += kRowHeight;
        // There are at most four rows. The first gap sets the player's row apart from the three
        // leaders, the second follows that fourth row; with one or two rows no gap is added.
        if (i == 2 || i == 3) top += kGroupGap;
    }
    // y is the button's centre, so half its height of 40 is added to keep its upper edge kShareGap
    // below the rows.
    shareButton_->y = top + kShareGap + kShareHeight / 2;
}

// top is the row's upper edge, and all three texts are centred on its middle. The place is centred
// on x = 34, the name starts at 64 and the score ends at 290, so longer scores grow to the left,
// towards the name.
void FinalScoresPopup::addRow(const FinalResults::Row& row, double top) {
    engine::Resources& res = game().platform().resources();
    const std::string& font = game().edition().russoOne;
    auto* group = rowsGroup_->add<engine::Group>();
    group->name = "row";
    const double middle = top + kRowHeight / 2;

    auto* place = group->add<engine::Text>(
        res, engine::TextOptions{.text = std::to_string(row.position), .font = font, .fontSize = kTextSize});
    place->name = "place";
    place->anchorX = 0.5;
    place->x = kPlaceX;
    place->y = middle;

    const std::string name =
        HighScoreDetails::textIn(row.record, "first_name") + "\n" + HighScoreDetails::textIn(row.record, "last_name");
    auto* nameText = group->add<engine::Text>(res, engine::TextOptions{.text = name, .font = font, .fontSize = kTextSize});
    nameText->name = "name";
    // A long name is made smaller until it fits its box rather than running into the score.
    for (double size = kTextSize; nameText->width() > kNameWidth && size > kSmallestNameSize;) {
        size -= 1;
        nameText->setFontSize(size);
    }
    nameText->anchorX = 0;
    nameText->x = kNameX;
    nameText->y = middle;

    auto* score = group->add<engine::Text>(
        res, engine::TextOptions{.text = TextUtil::scoreToCommaString(HighScoreDetails::numberIn(row.record, "highScore")),
                                 .font = font,
                                 .fontSize = kTextSize});
    score->name = "score";
    score->anchorX = 1;
    score->x = kScoreRightX;
    score->y = middle;
}

// The groups still belong to rowsGroup_; don't keep the pointers past the next prepare or
// layoutRows, which remove the rows.
std::vector<engine::Group*> FinalScoresPopup::rows() const {
    std::vector<engine::Group*> out;
    for (size_t i = 0; i < rowsGroup_->numChildren(); ++i) {
        if (auto* row = dynamic_cast<engine::Group*>(rowsGroup_->child(i))) out.push_back(row);
    }
    return out;
}

void FinalScoresPopup::share() {
    if (sharing_ || closing() || !results_ || !results_->canShare()) return;
    // Set before the call because shareOnFacebook may run the callback at once. Set afterwards, it
    // would stay true and block both the close button and the confirm function.
    sharing_ = true;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t visit = visit_;
    shareOnFacebook(game().getString("fbResultShare"), *results_->shareText, [this, alive, visit] {
        if (auto a = alive.lock(); !a || !*a || visit != visit_) return;
        sharing_ = false;
        close();
    });
}

// ----- Where the social network comes in -----

void FinalScoresPopup::shareOnFacebook(const std::string& title, const std::string& text,
                                       std::function<void()> done) {
    // A dialog that cannot open (no session, another operation under way, the simulator)
    // has no callback to wait for: the overlay closes at once, as after a cancelled one.
    LibFacebook* facebook = game().libFacebook();
    // The event is ignored, so whatever the dialog reports, the overlay closes. done is run from
    // the callback when the request was accepted and directly below when it was not, or when there
    // is no client.
    const bool asked = facebook && facebook->shareStory(title, text, [done](const FacebookEvent&) { done(); });
    if (!asked) done();
}

}  // namespace game
