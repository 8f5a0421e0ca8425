/*
 * Shows a new best score and carries out one choice about it per visit. prepare() fills the texts,
 * lays out the share buttons for this player and device and builds the message; in one edition it
 * also asks the backend for a link, which is added to the texts if it arrives in time. Buttons and
 * keys alike go through choose(), which locks out further choices, slides the dialog away and
 * leaves the action to carryOut() after a delay. Each route ends in hideNow(). Callbacks from
 * outside test alive_ before they touch the object, since they can outlast it.
 */
#include "game/popups/newHighScore.hpp"

#include <utility>

#include "engine/app/platform.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/rect.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

constexpr double kCentreX = engine::Metrics::kContentWidth / 2;
// The small dialog box is centred on the content area; positions below are on the content
// area too (the panel slides as one).
constexpr double kBoxY = 240;
constexpr double kBoxWidth = 319, kBoxHeight = 233;
// Measured from the box's top edge: 240 - 116.5 + 34 puts the title at 157.5.
constexpr double kTitleY = kBoxY - kBoxHeight / 2 + 34;
constexpr double kTitleSize = 26;
constexpr double kCloseSize = 32;
constexpr double kCloseX = kCentreX + kBoxWidth / 2 - 26, kCloseY = kBoxY - kBoxHeight / 2 + 22;
constexpr double kMessageY = kBoxY - 2;
// Measured from the box's bottom edge: 240 + 116.5 - 46 = 310.5.
constexpr double kButtonsY = kBoxY + kBoxHeight / 2 - 46;
constexpr double kLeftX = kCentreX - 76, kRightX = kCentreX + 76;
constexpr double kShareWidth = 120, kShareHeight = 40;

// The search goes on behind the inserted text, so a value that itself holds the placeholder is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The link goes into an HTML body: it must not be able to end the attribute or add markup.
std::string htmlEscape(const std::string& text) {
    std::string out;
    // Each character of the input is looked at once, so the ampersands written here are not
    // escaped again: "a&b" becomes "a&amp;b". The bytes of multi-byte UTF-8 characters match none
    // of the cases and pass through unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

HighScoreTexts HighScoreTexts::of(int64_t highScore, const std::function<std::string(const std::string&)>& getString) {
    const std::string score = TextUtil::scoreToCommaString(highScore);
    // A text without the placeholder comes back as it is.
    auto filled = [&](const char* key) { return replaceAll(getString(key), "<SCORE>", score); };
    return {.message = filled("SCORETEXT"),
            .facebookDescription = filled("fbHighScoreShare"),
            .emailSubject = filled("HighScoreEmailSubject"),
            .emailBody = filled("HighScoreEmailBody"),
            .smsBody = filled("smsBody")};
}

// Each call adds the link once more, so it is meant for freshly made texts; prepare() makes them
// anew on every visit.
void HighScoreTexts::appendStoreLink(const std::string& link) {
    if (link.empty()) return;
    const std::string shown = htmlEscape(link);
    emailBody += " <a href=\"" + shown + "\">" + shown + "</a>";
    // The SMS is plain text, where escaped characters would show as such and spoil the address, so
    // it takes the link unescaped.
    smsBody += " " + link;
}

bool wantsChineseStoreLink(const Edition& edition) { return edition.dovanticChina && !edition.dovanticEFIGS; }

NewHighScore::NewHighScore(Game& game)
    : Overlay(game, {.style = Style::dialog, .tintOpacity = 0.6, .raiseForAds = true}) {}

// Tells callbacks still held by the backend or the social network that `this` is gone.
NewHighScore::~NewHighScore() { *alive_ = false; }

void NewHighScore::build() {
    Game& g = game();
    panel().name = kName;
    addSmallDialogBox(kBoxY);
    addTitle(g.getString("NEWHIGHSCORE"), kTitleY, kTitleSize);

    closeButton_ = place(std::make_unique<engine::Button>(
                             g.platform().resources(),
                             engine::ButtonOptions{.defaultFile = "assets/images/window-close.png",
                                                   .width = kCloseSize,
                                                   .height = kCloseSize,
                                                   .onRelease = [this](engine::Button&) { choose(Choice::close); }}),
                         kCloseX, kCloseY);
    closeButton_->name = "closeButton";

    facebookButton_ = place(std::make_unique<engine::Button>(
                                g.platform().resources(),
                                engine::ButtonOptions{.defaultFile = "assets/images/fbShare.png",
                                                      .width = kShareWidth,
                                                      .height = kShareHeight,
                                                      .onRelease = [this](engine::Button&) { choose(Choice::facebook); }}),
                            kCentreX, kButtonsY);
    facebookButton_->name = "facebookShareButton";
    smsButton_ = place(g.uiBuilder().BuildButton(g.getString("ShareViaSms"),
                                                 [this](engine::Button&) { choose(Choice::sms); }),
                       kLeftX, kButtonsY);
    emailButton_ = place(g.uiBuilder().BuildButton(g.getString("ShareViaEmail"),
                                                   [this](engine::Button&) { choose(Choice::email); }),
                         kRightX, kButtonsY);
}

void NewHighScore::prepare() {
    Game& g = game();
    const NewHighScoreParams* given = params<NewHighScoreParams>();
    params_ = given ? *given : NewHighScoreParams{};
    // choose() leaves this set, so without the reset no button would work on a second visit.
    choosing_ = false;
    // Must precede askForStoreLink(), which notes the number; answers to earlier visits no longer
    // match from here on.
    ++visit_;

    // The texts must be in place before the link is asked for, because the answer appends to them.
    texts_ = HighScoreTexts::of(params_.highScore, [&g](const std::string& key) { return g.getString(key); });
    if (wantsChineseStoreLink(g.edition())) askForStoreLink();
    if (SoundManager* sounds = g.soundManager()) sounds->HighScoreCheer();
    layoutShareButtons();

    // The message is built afresh on every visit.
    if (message_) message_->removeSelf();
    message_ = g.textUtil().newCenteredMultilineText(panel(), texts_.message, g.edition().russoOne, kMessageSize,
                                                     kMessageLineHeight);
    message_->name = "highScoreMessage";
    message_->setColor(engine::colors::white);
    message_->x = kCentreX;
    message_->y = kMessageY;
    // Undoes whatever scale the press feedback of an earlier visit left on a button.
    for (engine::Button* b : {closeButton_, facebookButton_, smsButton_, emailButton_}) b->xScale = b->yScale = 1;
}

Overlay::BackFunc NewHighScore::backFunction() {
    if (!game().platform().device().capabilities.keyboard) return {};
    return [this] { choose(Choice::close); };
}

Overlay::BackFunc NewHighScore::confirmFunction() {
    return [this] { choose(Choice::close); };
}

// The social network's button excludes the other two. Without a profile the player counts as not
// using it, and when the device can compose neither SMS nor mail only the close button remains.
void NewHighScore::layoutShareButtons() {
    const PlayerDetails* profile = game().playerDetails();
    const engine::PlatformActions& actions = game().platform().actions();
    const bool facebook = profile && profile->usingFacebook;
    const bool sms = !facebook && actions.canSendSms();
    const bool email = !facebook && actions.canSendMail();
    facebookButton_->isVisible = facebook;
    smsButton_->isVisible = sms;
    emailButton_->isVisible = email;
    // Side by side when both show; a lone one takes the centre.
    smsButton_->x = email ? kLeftX : kCentreX;
    // Each button's place depends on whether the other one shows: with mail alone, `sms` is false
    // and the mail button goes to the centre.
    emailButton_->x = sms ? kRightX : kCentreX;
}

void NewHighScore::askForStoreLink() {
    const uint64_t visit = visit_;
    game().kumulosApi().getChineseStoreLink(
        [this, visit, alive = std::weak_ptr<bool>(alive_)](const KsResult& answer) {
            const auto a = alive.lock();
            // The order matters: visit_ is a member and may be read only once the object is known
            // to be alive. An answer to an earlier visit is dropped, as it would add its link to
            // the texts of this one.
            if (!a || !*a || visit != visit_) return;
            // A failed call, an empty list or a record without a string "link" leaves the texts
            // without a link, and sharing works all the same.
            if (!answer || !answer->is_array() || answer->empty()) return;
            const engine::Json& first = answer->front();
            if (!first.is_object()) return;
            const auto link = first.find("link");
            if (link == first.end() || !link->is_string()) return;
            // The shown message does not contain the link, so nothing is redrawn. carryOut() reads
            // the texts only when it runs, so even a link that arrives during the slide-out is
            // still sent.
            texts_.appendStoreLink(link->get<std::string>());
        });
}

void NewHighScore::left() {
    // The message is discarded when the overlay hides; the next visit builds it again.
    if (message_) message_->removeSelf();
    // prepare() tests this pointer, so it must not go on pointing to the removed block.
    message_ = nullptr;
}

void NewHighScore::choose(Choice choice) {
    // The first choice wins: a second press or a key during the slide-out would otherwise schedule
    // a second action.
    if (choosing_) return;
    choosing_ = true;
    // The back and confirm keys arrive here as `close`, so they squeeze the cross just as a press
    // on it does.
    engine::Button* pressed = choice == Choice::close    ? closeButton_
                              : choice == Choice::sms    ? smsButton_
                              : choice == Choice::email  ? emailButton_
                                                         : facebookButton_;
    buttonFeedback(game(), *pressed);

    const engine::Metrics& m = game().metrics();
    const engine::TweenOptions out{.time = kClosingMs, .easing = engine::ease::outExpo};
    // A tween still running from the opening would pull the panel or the tint against the closing
    // ones.
    engine::tween::cancelAll(&panel());
    engine::tween::cancelAll(&tint());
    engine::tween::to(&panel(), {.x = m.rightX}, out);
    engine::tween::to(&tint(), {.alpha = 0}, out);
    after(kHideAfterMs, [this, choice] { carryOut(choice); });
}

void NewHighScore::carryOut(Choice choice) {
    engine::PlatformActions& actions = game().platform().actions();
    switch (choice) {
        case Choice::close: hideNow(); return;
        case Choice::sms:
            // True means the composer opened, and the overlay then stays up for another 1000 ms,
            // about 1550 ms after the press. If it did not open there is nothing to wait for.
            if (actions.composeSms(texts_.smsBody)) {
                after(kComposerGraceMs, [this] { hideNow(); });
            } else {
                hideNow();
            }
            return;
        case Choice::email:
            // On the desktop the composer is a mailto: address; the HTML body goes as its text.
            if (actions.composeMail("", texts_.emailSubject, texts_.emailBody, true)) {
                after(kComposerGraceMs, [this] { hideNow(); });
            } else {
                hideNow();
            }
            return;
        case Choice::facebook: shareOnFacebook([this] { hideNow(); }); return;
    }
}

void NewHighScore::hideNow() {
    // This can run from a timer or a dialog's callback, by which time another overlay may be up;
    // that one must stay.
    if (scenes().overlay() == this) scenes().hideOverlay();
}

void NewHighScore::shareOnFacebook(std::function<void()> done) {
    // The feed story of the new best (app_id, the game's application page, the name of key
    // fbNewScoreShare, the icon and the description); the overlay hides when the dialog is
    // done, whatever its outcome, and at once when it cannot be shown.
    LibFacebook* fb = game().libFacebook();
    // `done` leads back to this object through hideNow(), so the flag is tested before it is
    // called. The event itself is ignored.
    auto finished = [done, alive = std::weak_ptr<bool>(alive_)](const FacebookEvent&) {
        if (const auto a = alive.lock(); a && *a) done();
    };
    if (!fb || !fb->shareStory(game().getString("fbNewScoreShare"), texts_.facebookDescription, finished)) done();
}

}  // namespace game
