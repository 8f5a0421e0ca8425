#pragma once
// The overlay "newHighScore": congratulates the player on a new best at the end of the
// summary's tally and offers to share it, on the social network when the player uses it,
// otherwise by SMS or e-mail as far as the device can compose them. It reports nothing back.
//
// Every button plays the click, squeezes and slides the dialog out; 550 ms after the press
// the choice is carried out: a composer that opened gets a second before the overlay hides,
// so the hand-over to it does not flash the game. On the desktop, Escape (the back key) and
// Enter close it as its cross does; on a phone the back key does nothing here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/popups/overlay.hpp"

namespace engine {
class Button;
class Image;
}  // namespace engine

namespace game {

class MultilineText;
struct Edition;

/// What the summary opens the overlay with.
struct NewHighScoreParams {
    /// The new best: the round's total.
    int64_t highScore = 0;
    /// The total's place in the local table (1..10, 11 when not placed); kept, not shown.
    int localPosition = 11;
};

/// The texts of one high score, each with "<SCORE>" filled in with thousands separators.
struct HighScoreTexts {
    std::string message;
    std::string facebookDescription;
    std::string emailSubject;
    /// HTML.
    std::string emailBody;
    std::string smsBody;

    /// `getString` gives the player's text for a key.
    static HighScoreTexts of(int64_t highScore, const std::function<std::string(const std::string&)>& getString);
    /// Appends the store link of the edition for the Chinese publisher: to the e-mail as a link
    /// whose address and text are the link, to the SMS as the link itself. An empty link
    /// changes nothing.
    void appendStoreLink(const std::string& link);
};

/// Only the edition for the Chinese publisher in Chinese asks the backend for its store link.
bool wantsChineseStoreLink(const Edition& edition);

class NewHighScore : public Overlay {
public:
    static constexpr const char* kName = "newHighScore";
    static constexpr int64_t kComposerGraceMs = 1000;
    static constexpr double kMessageSize = 20;
    static constexpr double kMessageLineHeight = 25;

    explicit NewHighScore(Game& game);
    ~NewHighScore() override;

    const NewHighScoreParams& shown() const { return params_; }
    const HighScoreTexts& texts() const { return texts_; }
    /// The message block of this visit (nullptr while the overlay is not up).
    const MultilineText* message() const { return message_; }

protected:
    void build() override;
    void prepare() override;
    void left() override;
    BackFunc backFunction() override;
    BackFunc confirmFunction() override;

private:
    enum class Choice { close, sms, email, facebook };
    void choose(Choice choice);
    void carryOut(Choice choice);
    void hideNow();
    void layoutShareButtons();
    void askForStoreLink();

    // The feed story of the new best through the social network's dialog.
    void shareOnFacebook(std::function<void()> done);

    NewHighScoreParams params_;
    HighScoreTexts texts_;
    MultilineText* message_ = nullptr;
    engine::Button* closeButton_ = nullptr;
    engine::Button* facebookButton_ = nullptr;
    engine::Button* smsButton_ = nullptr;
    engine::Button* emailButton_ = nullptr;
    bool choosing_ = false;
    // Tells a late backend answer which visit it belongs to.
    uint64_t visit_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
