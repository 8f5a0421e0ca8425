#pragma once
// The overlay "finalScoresPopup": once the week in which the player last set a best is over,
// the home screen opens it to announce where the player finished among their friends. On
// entry it starts the player's new week (saved at once, before any answer), asks the backend
// for that week's final table and turns a spinner; when the table comes it shows the top
// three, the player's own row below them when placed lower, a message for the placing and,
// when the player scored, a button to share the result on the social network.
//
// It reads the week to show from the profile (showScoresWeek) and takes no parameters. The
// back key does nothing while it is up: it closes with its close button or after sharing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system/json.hpp"
#include "game/popups/overlay.hpp"
#include "game/scripts/KsApiOperation.hpp"

namespace engine {
class Button;
class Group;
class Image;
class Text;
}  // namespace engine

namespace game {

class ShadowedText;

/// Replaces every `placeholder` in `text` by `value`, literally (the value is not searched
/// again, so a name holding "<SCORE>" stays as it is).
std::string replacePlaceholder(std::string text, std::string_view placeholder, std::string_view value);

/// What a week's final table means for the player.
struct FinalResults {
    /// One shown row: the place (from 1) and the score record.
    struct Row {
        int64_t position = 0;
        engine::Json record;
    };
    /// The top three (fewer when the table is shorter, or down to the player's own row when
    /// they are among them), then the player's row when placed lower.
    std::vector<Row> rows;
    /// The player's place, when their record is in the table.
    std::optional<int64_t> playerPosition;
    /// The string key of the message and of the share text (none without a score).
    std::string messageKey;
    std::optional<std::string> shareKey;
    /// The texts with their placeholders filled in.
    std::string message;
    std::optional<std::string> shareText;

    bool canShare() const { return shareText.has_value(); }

    /// The results of `table` (a list of score records, best first; anything else counts as
    /// an empty table) for the player `fbuid`. `getString` gives the player's text of a key.
    static FinalResults of(const KsResult& table, const engine::Json& fbuid,
                           const std::function<std::string(const std::string&)>& getString);
};

class FinalScoresPopup : public Overlay {
public:
    static constexpr const char* kName = "finalScoresPopup";
    static constexpr double kTintOpacity = 0.7;
    /// The panel's lift while ads are shown.
    static constexpr double kAdRaise = 10;
    static constexpr double kTextSize = 14;
    static constexpr double kTitleSize = 26;
    static constexpr double kTitleY = UiBuilder::kLargeDialogBandMiddle;
    /// The top of the message (and of the waiting text).
    static constexpr double kMessageTop = 96;
    static constexpr double kMessageWidth = 260;
    static constexpr double kRowsGap = 20;
    static constexpr double kRowHeight = 40;
    /// The extra space after the third row and after the fourth.
    static constexpr double kGroupGap = 20;
    static constexpr double kShareGap = 10;
    static constexpr double kNameWidth = 160;

    explicit FinalScoresPopup(Game& game);
    ~FinalScoresPopup() override;

    /// True from entry until the final table has come (or failed).
    bool waiting() const { return waiting_; }
    /// The results of this visit, once the table has come.
    const std::optional<FinalResults>& results() const { return results_; }
    /// The week asked for on this visit.
    int64_t requestedWeek() const { return week_; }
    /// The controls, for tests and the screenshot tour.
    engine::Button* shareButton() const { return shareButton_; }
    engine::Button* closeButton() const { return closeButton_; }
    engine::Image* spinner() const { return spinner_; }
    engine::Text* message() const { return message_; }
    /// The shown rows, top to bottom: each a group holding the place, the name and the score.
    std::vector<engine::Group*> rows() const;

protected:
    void build() override;
    void prepare() override;
    void left() override;
    /// Enter and Space: the close button, as its press.
    BackFunc confirmFunction() override;

private:
    void startNewWeek();
    void stopSpinner();
    void showResults(const KsResult& table);
    void layoutRows();
    void addRow(const FinalResults::Row& row, double top);
    void share();

    // Where the social network comes in: the feed story of the result, then `done` whatever
    // its outcome.
    void shareOnFacebook(const std::string& title, const std::string& text, std::function<void()> done);

    engine::Group* content_ = nullptr;
    ShadowedText* title_ = nullptr;
    engine::Image* spinner_ = nullptr;
    engine::Text* message_ = nullptr;
    engine::Group* rowsGroup_ = nullptr;
    engine::Button* closeButton_ = nullptr;
    engine::Button* shareButton_ = nullptr;

    bool waiting_ = false;
    bool sharing_ = false;
    int64_t week_ = 0;
    std::optional<FinalResults> results_;
    // Tells a late backend answer which visit it belongs to.
    uint64_t visit_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
