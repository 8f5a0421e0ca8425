// The new-high-score overlay: its message and shared texts, which share buttons a device
// gets and where they stand, the composers opened 550 ms after a press and the second's grace
// before hiding, the close button, the back key, and the store link of the Chinese edition.

#include "game/popups/newHighScore.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/textUtil.hpp"
#include "tests/fixtures/economy_rig.hpp"

using fixtures::EconomyRig;
using game::HighScoreTexts;
using game::NewHighScore;
using game::NewHighScoreParams;

namespace {

// Both capabilities are set explicitly, so a test does not depend on the simulator profile's
// defaults.
engine::DeviceProfile deviceWith(bool sms, bool mail) {
    engine::DeviceProfile d = fixtures::GameRigOptions::englishSimulator();
    d.capabilities.canSendSms = sms;
    d.capabilities.canSendMail = mail;
    return d;
}

// Opens the overlay over the home screen and lets it slide in; answers when it was shown.
int64_t open(EconomyRig& r, int64_t score) {
    r.scenes().showOverlay(NewHighScore::kName, NewHighScoreParams{.highScore = score, .localPosition = 3});
    // The overlay is checked after one frame, and the 320 ms below let it slide in so that its
    // buttons can be pressed where they rest.
    r.headless().frame();
    EXPECT_EQ(r.overlay(), NewHighScore::kName);
    const int64_t at = r.now();
    r.advance(320);
    return at;
}

// The scene is still found after the overlay has been hidden, which the test of repeated entries
// relies on. It must have been opened once, as the result of find is dereferenced without a check.
NewHighScore& overlay(EconomyRig& r) { return dynamic_cast<NewHighScore&>(*r.scenes().find(NewHighScore::kName)); }

// An empty result means that no such button is shown; if several match, the first is taken.
std::optional<engine::SeenObject> shownButton(EconomyRig& r, const char* name) {
    const std::vector<engine::SeenObject> seen = r.headless().findNamed(name);
    if (seen.empty()) return std::nullopt;
    return seen.front();
}

// Presses and releases the shown text or named control; answers the time of the release
// (when the press handler ran).
int64_t press(EconomyRig& r, const char* textOrName) {
    // Text is looked up first and object names second, so one helper serves both the labelled
    // share buttons and the unlabelled close button.
    std::optional<engine::SeenObject> seen = r.headless().findText(textOrName);
    if (!seen) seen = shownButton(r, textOrName);
    // ASSERT cannot be used in a function that returns a value, so the failure is noted here and
    // the next line returns before the empty optional is read.
    EXPECT_TRUE(seen) << textOrName;
    if (!seen) return r.now();
    r.headless().down(seen->centre().x, seen->centre().y);
    // The time is read between down and up because the handler runs inside up; the delays are then
    // measured from the same moment as the handler's own.
    const int64_t releasedAt = r.now();
    r.headless().up(seen->centre().x, seen->centre().y);
    return releasedAt;
}

// The time the overlay went, stepping up to `maxMs`.
std::optional<int64_t> hiddenWithin(EconomyRig& r, int64_t maxMs) {
    const int64_t end = r.now() + maxMs;
    while (r.now() < end) {
        // Checked before stepping, so an overlay that is already gone answers with the current
        // time and no frame is spent.
        if (r.overlay().empty()) return r.now();
        r.headless().frame();
    }
    return std::nullopt;
}

}  // namespace

TEST(NewHighScore, TheShareButtonsFollowTheDeviceAndTheSocialConnection) {
    // An x without a value means that the button must be absent. Two buttons stand evenly around
    // the middle, (84 + 236) / 2 = 160, and a single one takes the middle itself.
    struct Case {
        const char* what;
        bool sms, mail, facebook;
        std::optional<double> smsX, mailX;
        bool facebookShown;
    };
    const std::vector<Case> cases = {
        {"SMS and mail", true, true, false, 84, 236, false},
        {"mail only", false, true, false, std::nullopt, 160, false},
        {"SMS only", true, false, false, 160, std::nullopt, false},
        {"neither", false, false, false, std::nullopt, std::nullopt, false},
        {"a Facebook player", true, true, true, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EconomyRig r(deviceWith(c.sms, c.mail));
        // A Facebook player gets only the Facebook button, even on a device that could send both
        // SMS and mail.
        r.profile().usingFacebook = c.facebook;
        open(r, 1000);
        const auto sms = r.headless().findText("Share via Sms");
        const auto mail = r.headless().findText("Share via Email");
        EXPECT_EQ(sms.has_value(), c.smsX.has_value());
        EXPECT_EQ(mail.has_value(), c.mailX.has_value());
        // The checks above do not stop the test, so both values are tested again before they are
        // read.
        if (sms && c.smsX) {
            EXPECT_NEAR(sms->centre().x, *c.smsX, 2);
        }
        if (mail && c.mailX) {
            EXPECT_NEAR(mail->centre().x, *c.mailX, 2);
        }
        EXPECT_EQ(shownButton(r, "facebookShareButton").has_value(), c.facebookShown);
        EXPECT_TRUE(shownButton(r, "closeButton"));
    }
}

TEST(NewHighScore, TheScoreIsWrittenWithSeparatorsInTheMessageAndEverySharedText) {
    EconomyRig r(deviceWith(true, true));
    open(r, 1234567);
    EXPECT_TRUE(r.shows("Congratulations!"));
    EXPECT_TRUE(r.shows("You just scored"));
    EXPECT_TRUE(r.shows("1,234,567"));
    const HighScoreTexts& t = overlay(r).texts();
    // All four texts are filled from the same score, and a leftover placeholder would mean that
    // one of them was missed.
    for (const std::string* text : {&t.message, &t.facebookDescription, &t.emailBody, &t.smsBody}) {
        EXPECT_NE(text->find("1,234,567"), std::string::npos) << *text;
        EXPECT_EQ(text->find("<SCORE>"), std::string::npos) << *text;
    }
    EXPECT_EQ(t.emailSubject, "Quillow Bingo Highscore");
}

TEST(NewHighScore, SmsOpens550MsAfterThePressAndTheOverlayHidesASecondLater) {
    EconomyRig r(deviceWith(true, true));
    open(r, 2500);
    const int64_t pressed = press(r, "Share via Sms");
    // The checks at 530 and 560 ms enclose the 550 ms delay: nothing is composed before it, and
    // one message just after.
    r.advanceTo(pressed + 530);
    EXPECT_TRUE(r.platform().actions().composedSms().empty());
    r.advanceTo(pressed + 560);
    ASSERT_EQ(r.platform().actions().composedSms().size(), 1u);
    EXPECT_NE(r.platform().actions().composedSms()[0].find("2,500"), std::string::npos);
    const std::optional<int64_t> hidden = hiddenWithin(r, 2000);
    ASSERT_TRUE(hidden);
    // The overlay hides at 550 + 1000 = 1550 ms after the press, so it is still up while the
    // composer opens.
    EXPECT_NEAR(static_cast<double>(*hidden - pressed), 1550, 20);
}

TEST(NewHighScore, MailOpensAMailtoAddressWithTheSubjectAndAPlainTextBody) {
    EconomyRig r(deviceWith(false, true));
    open(r, 1234567);
    const int64_t pressed = press(r, "Share via Email");
    const std::optional<int64_t> hidden = hiddenWithin(r, 2000);
    ASSERT_TRUE(hidden);
    EXPECT_NEAR(static_cast<double>(*hidden - pressed), 1550, 20);
    const engine::PlatformActions& actions = r.platform().actions();
    ASSERT_EQ(actions.composedMails().size(), 1u);
    EXPECT_EQ(actions.composedMails()[0].subject, "Quillow Bingo Highscore");
    // The composed mail keeps its HTML body, while the address opened below carries plain text
    // only.
    EXPECT_TRUE(actions.composedMails()[0].bodyIsHtml);
    ASSERT_EQ(actions.openedUrls().size(), 1u);
    const std::string& url = actions.openedUrls()[0];
    // rfind with position 0 tests whether the address starts with this text. Nothing stands
    // between "mailto:" and the question mark, so the recipient is left open, and spaces are
    // written as %20.
    EXPECT_EQ(url.rfind("mailto:?subject=Quillow%20Bingo%20Highscore&body=", 0), 0u) << url;
    // The separators in 1,234,567 are encoded as %2C.
    EXPECT_NE(url.find("1%2C234%2C567"), std::string::npos) << url;
    EXPECT_EQ(url.find("html"), std::string::npos) << url;  // the markup does not travel
}

TEST(NewHighScore, CloseFacebookAndTheBackKey) {
    {
        SCOPED_TRACE("close");
        engine::DeviceProfile phone = deviceWith(true, true);
        // Without a keyboard the device counts as a phone, where the back key leaves the overlay
        // alone.
        phone.capabilities.keyboard = false;
        EconomyRig r(phone);
        open(r, 10);
        r.headless().back();  // on a phone, does nothing while the overlay is up
        r.advance(700);
        ASSERT_EQ(r.overlay(), NewHighScore::kName);
        const int64_t pressed = press(r, "closeButton");
        const std::optional<int64_t> hidden = hiddenWithin(r, 2000);
        ASSERT_TRUE(hidden);
        // Closing shares nothing, so the overlay goes after 550 ms without the extra second.
        EXPECT_NEAR(static_cast<double>(*hidden - pressed), 550, 20);
        EXPECT_TRUE(r.platform().actions().composedSms().empty());
        EXPECT_TRUE(r.platform().actions().composedMails().empty());
    }
    {
        SCOPED_TRACE("facebook");
        EconomyRig r(deviceWith(true, true));
        // The profile is marked as a Facebook player but no login takes place in this test, so the
        // overlay hides after 550 ms with no dialog to wait for.
        r.profile().usingFacebook = true;
        open(r, 10);
        const int64_t pressed = press(r, "facebookShareButton");
        const std::optional<int64_t> hidden = hiddenWithin(r, 2000);
        ASSERT_TRUE(hidden);
        EXPECT_NEAR(static_cast<double>(*hidden - pressed), 550, 20);
    }
}

TEST(NewHighScore, TheCheerPlaysOnEveryEntryAndTheMessageIsBuiltAfresh) {
    EconomyRig r(deviceWith(false, false));
    // Sounds played during the rig's start are dropped, so the count below covers the two entries
    // only.
    r.audio().clear();
    open(r, 111);
    press(r, "closeButton");
    ASSERT_TRUE(hiddenWithin(r, 1000));
    // Hiding releases the message, so a caller must not keep the pointer. The next entry builds a
    // new one, which keeps the old score from showing.
    EXPECT_EQ(overlay(r).message(), nullptr);
    open(r, 2222);
    EXPECT_EQ(r.playedAt("highScoreCheer.mp3").size(), 2u);
    EXPECT_TRUE(r.shows("2,222"));
    EXPECT_FALSE(r.shows("111"));
    ASSERT_NE(overlay(r).message(), nullptr);
    // The three lines are the congratulation, the lead-in and the score.
    EXPECT_EQ(overlay(r).message()->lineCount(), 3u);
}

TEST(NewHighScore, TheChineseStoreLinkIsAppendedToBothBodies) {
    HighScoreTexts t{.message = "m", .facebookDescription = "d", .emailSubject = "s",
                     .emailBody = "<html>Scored 5</html>", .smsBody = "Scored 5"};
    // The first call is made on a copy, so t still has its original texts for the second.
    HighScoreTexts unchanged = t;
    unchanged.appendStoreLink("");
    EXPECT_EQ(unchanged.emailBody, t.emailBody);
    EXPECT_EQ(unchanged.smsBody, t.smsBody);

    t.appendStoreLink("https://store.example/app?id=1&x=\"2\"");
    // Plain text takes the address as it is, after a space. In the HTML body, & and the quotes are
    // escaped in both the attribute and the visible text.
    EXPECT_EQ(t.smsBody, "Scored 5 https://store.example/app?id=1&x=\"2\"");
    // In the HTML body the address cannot end its attribute or add markup.
    EXPECT_EQ(t.emailBody,
              "<html>Scored 5</html> <a href=\"https://store.example/app?id=1&amp;x=&quot;2&quot;\">"
              "https://store.example/app?id=1&amp;x=&quot;2&quot;</a>");

    struct Case {
        bool china, efigs, wants;
    };
    // The four cases cover both flags completely: the link is wanted only for the Chinese edition
    // without EFIGS.
    for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true},
                         Case{false, true, false}}) {
        game::Edition e;
        e.dovanticChina = c.china;
        e.dovanticEFIGS = c.efigs;
        EXPECT_EQ(game::wantsChineseStoreLink(e), c.wants) << c.china << c.efigs;
    }
}

TEST(NewHighScore, AFacebookPlayerSharesTheStoryAndTheOverlayHidesWhenTheDialogIsDone) {
    for (const char* answer : {"Post", "Cancel"}) {
        SCOPED_TRACE(answer);
        engine::DeviceProfile android = deviceWith(true, true);
        android.environment = "device";
        android.platformName = "Android";
        android.targetStore = "google";
        EconomyRig r(android);
        bool in = false;
        // The callback writes to a local variable, so the test waits for the answer before it goes
        // on. The login must be finished first, or the press would not lead to the dialog.
        r.game().libFacebook()->loginForPublishing([&in](const game::FacebookEvent&) { in = true; });
        ASSERT_TRUE(r.rig().runUntil([&in] { return in; }, 500));
        r.profile().usingFacebook = true;
        open(r, 1234567);
        EXPECT_FALSE(r.shows("Share via Sms"));
        const int64_t pressed = press(r, "facebookShareButton");
        ASSERT_TRUE(r.rig().runUntil([&r] { return r.platform().social().dialogShowing(); }, 1000));
        // Only a lower bound is checked, as the wait above ends at whichever frame first shows the
        // dialog.
        EXPECT_GE(r.now() - pressed, 550);
        const auto& shown = r.platform().social().dialogHistory();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, "feed");
        // Set only when a description with the exact text is found, so a dialog without one fails
        // the check after the loop.
        bool described = false;
        for (const auto& [key, value] : shown[0].params) {
            if (key == "name") {
                EXPECT_EQ(value, "Quillow Bingo New High Score");
            }
            if (key == "description") described = value == "I just scored 1,234,567 on Quillow Bingo ... beat that!!";
        }
        EXPECT_TRUE(described);
        // One second is longer than the usual delay, so the overlay is held by the open dialog and
        // not by a timer.
        r.advance(1000);
        EXPECT_EQ(r.overlay(), NewHighScore::kName);  // waits for the dialog
        ASSERT_TRUE(r.tapText(answer));
        // Post and Cancel both end the wait, and the overlay then goes within 200 ms instead of
        // starting another 550 ms delay.
        EXPECT_TRUE(hiddenWithin(r, 200));
    }
}
