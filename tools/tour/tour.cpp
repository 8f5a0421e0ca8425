// tour: headless screenshots of every screen and overlay of the game, for review.
//
//   tour_run [--out DIR] [--run NAME]...
//
// Runs (each its own folder under DIR): phone-320x480-en, phone-640x1136-en, phone-320x480-de
// and china-none-en (the edition that keeps its scores on the device). The game runs whole,
// with taps where a player would tap, against loopback stand-ins of the backend and of the
// social network (which also hands out friends' pictures). Each folder gets index.txt, one
// line per screenshot saying what it shows.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/input/button.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/popups/settingsPopup.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameScreen.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/backend_stub.hpp"
#include "tests/fixtures/graph_stub.hpp"

namespace fs = std::filesystem;

namespace {

struct RunPlan {
    std::string name;
    std::string device;
    std::string language;
};

const RunPlan kRuns[] = {
    {"phone-320x480-en", "phone-320x480", "en"},
    {"phone-640x1136-en", "phone-640x1136", "en"},
    {"phone-320x480-de", "phone-320x480", "de"},
    {"china-none-en", "china-none", "en"},
};

// Friends of the weekly table: names, scores, and which picture each one has.
struct Friend {
    const char* first;
    const char* last;
    int64_t score;
    const char* picture;  // an image of ours the picture host hands out; none: no picture
};
const Friend kFriends[] = {
    {"Mara", "Okonkwo", 48210, "assets/images/largeQuillow.png"},
    {"Jonas", "Lindqvist", 41005, "assets/images/leftQuillow.png"},
    {"Priya", "Raman", 39870, "assets/images/smallQuillow.png"},
    {"Teodor", "Bianchi-Castellanos", 35120, nullptr},
    {"You", "", 30450, "assets/images/largeQuillow.png"},
    {"Aiko", "Tanaka", 28760, "assets/images/smallQuillow.png"},
    {"Lucas", "Moreau", 22140, "assets/images/rightQuillow.png"},
    {"Sofia", "Almeida", 18300, nullptr},
    {"Ben", "Hartley", 9050, "assets/images/leftQuillow.png"},
};
constexpr const char* kPlayerId = "100000000000005";

class TourRun {
public:
    TourRun(const RunPlan& plan, const fs::path& out) : plan_(plan), out_(out / plan.name) {}

    bool run();

private:
    bool start();
    void shot(const std::string& name, const std::string& what);
    bool runUntil(const std::function<bool()>& done, int64_t maxMs);
    bool toHome();
    bool reloadHome();
    bool openOverlay(const std::string& name, int64_t settleMs = 700);
    bool closeOverlay();
    void tap(const engine::DisplayObject* o);
    game::HomeScreen& home();
    game::PlayerDetails& profile() { return *game_->playerDetails(); }
    int64_t now() { return game_->utcTime().getUtcTime(); }
    std::string overlay() { return h_->platform().scenes().overlayName(); }

    void phoneTour();
    void roundTour();
    void chinaTour();
    void answerRightly();
    bool waitForBall(int64_t maxMs);
    void scriptWeeklyTable();

    RunPlan plan_;
    fs::path out_;
    std::unique_ptr<fixtures::BackendStub> backend_;
    std::unique_ptr<fixtures::GraphStub> graph_;
    std::unique_ptr<engine::Headless> h_;
    game::Game* game_ = nullptr;
    std::ofstream index_;
    int count_ = 0;
    bool ok_ = true;
};

bool TourRun::start() {
    auto loaded = engine::loadDeviceProfile(plan_.device, fs::path(QUILLOW_SOURCE_DIR) / "devices");
    if (!loaded.profile) {
        engine::log("tour: " + loaded.error);
        return false;
    }
    engine::DeviceProfile device = *loaded.profile;
    device.interfaceLanguage = device.localeLanguage = plan_.language;
    device.localeCountry = plan_.language == "de" ? "DE" : "GB";
    // The house ads' networks answer; the social network's client logs in at once.
    fs::remove_all(out_);
    fs::create_directories(out_);
    index_.open(out_ / "index.txt");

    backend_ = std::make_unique<fixtures::BackendStub>();
    game::BuildSettings settings = game::buildSettingsFor(game::editionFor(device));
    graph_ = std::make_unique<fixtures::GraphStub>(settings.fbAppId, settings.fbSecretId);
    settings.backend.scheme = "http";
    settings.backend.host = "127.0.0.1";
    settings.backend.port = backend_->port();
    settings.graphApiUrl = graph_->baseUrl();
    settings.graphPictureUrl = graph_->baseUrl();

    h_ = std::make_unique<engine::Headless>(
        engine::HeadlessOptions{.device = device, .seed = 7, .screenshotDir = out_});
    scriptWeeklyTable();
    h_->start([this, settings](engine::Platform& p) {
        auto made = std::make_shared<game::Game>(p, game::GameOptions{.buildSettings = settings});
        game_ = made.get();
        made->start();
        return made;
    });
    return true;
}

void TourRun::scriptWeeklyTable() {
    engine::Json list = engine::Json::array();
    int i = 0;
    for (const Friend& f : kFriends) {
        const std::string id = f.first == std::string("You") ? kPlayerId : "2000000000000" + std::to_string(10 + ++i);
        list.push_back({{"fbuid", id}, {"first_name", f.first}, {"last_name", f.last}, {"highScore", f.score},
                        {"highScoreTime", 0}});
        if (f.picture) {
            // At the size the picture is asked for, from the build's own images.
            const engine::Files& files = h_->platform().files();
            if (auto bytes = files.read(files.resourceDir() / fs::path(f.picture).replace_extension("").concat("@2.png"))) {
                graph_->on("/" + id + "/picture", {.body = *bytes, .contentType = "image/png"});
            }
        } else {
            // A friend without a picture: the default one stands in.
            graph_->on("/" + id + "/picture", fixtures::GraphAnswer::text("no picture", 404));
        }
    }
    backend_->on("getHighScoresWithTimeNoNewScore", fixtures::BackendAnswer::payload(list));
}

void TourRun::shot(const std::string& name, const std::string& what) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++count_);
    const std::string file = prefix + name + ".png";
    if (!h_->screenshot(file)) {
        ok_ = false;
        engine::log("tour: could not write " + file);
        return;
    }
    index_ << file << "  " << what << "\n";
}

bool TourRun::runUntil(const std::function<bool()>& done, int64_t maxMs) {
    const int64_t end = h_->now() + maxMs;
    while (!done()) {
        if (h_->now() >= end) return false;
        h_->frame();
    }
    return true;
}

game::HomeScreen& TourRun::home() {
    return *dynamic_cast<game::HomeScreen*>(h_->platform().scenes().find(game::HomeScreen::kName));
}

bool TourRun::toHome() {
    if (!runUntil([this] { return h_->platform().scenes().currentName() == game::HomeScreen::kName; }, 10000)) {
        return false;
    }
    // Settled: the bars in place, the table filled and the pictures in.
    h_->advance(700);
    runUntil([this] { return !h_->platform().http().busy(); }, 3000);
    h_->advance(100);
    return true;
}

bool TourRun::reloadHome() {
    const int entries = home().entryCount();
    h_->platform().scenes().gotoScene("homeScreenReload");
    if (!runUntil([&] { return home().entryCount() > entries; }, 3000)) return false;
    return toHome();
}

bool TourRun::openOverlay(const std::string& name, int64_t settleMs) {
    if (!runUntil([&] { return overlay() == name; }, 1000)) {
        engine::log("tour: " + name + " did not come up");
        ok_ = false;
        return false;
    }
    h_->advance(settleMs);
    return true;
}

bool TourRun::closeOverlay() {
    h_->back();
    return runUntil([this] { return overlay().empty(); }, 1500);
}

void TourRun::tap(const engine::DisplayObject* o) {
    if (!o) return;
    const engine::Bounds b = o->contentBounds();
    h_->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

bool TourRun::run() {
    if (!start()) return false;
    h_->frame();
    shot("splash", "splashScreen: the maker's mark while the clock syncs");
    if (!runUntil([this] { return h_->platform().scenes().currentName() == "loadingScreen"; }, 5000)) return false;
    h_->advance(60);
    shot("loading", "loadingScreen: the game's logo");
    if (plan_.device == "china-none") {
        chinaTour();
    } else {
        phoneTour();
    }
    return ok_;
}

void TourRun::phoneTour() {
    if (!toHome()) {
        ok_ = false;
        return;
    }
    shot("home", "homeScreen: a new player, five plays, no social network");

    // The tutorial, as a new player's first PLAY shows it.
    tap(home().playButton());
    if (openOverlay("instructionsPopup", 2600)) shot("instructions-early", "instructionsPopup: the first cards rising");
    h_->advance(6500);
    shot("instructions-later", "instructionsPopup: halfway through the cards");
    runUntil([this] { return overlay().empty(); }, 20000);
    // PLAY after the tutorial leads to the bonus screen; its back button comes home.
    engine::SceneManager& scenes = h_->platform().scenes();
    runUntil([&] { return scenes.currentName() == game::BonusScreen::kName; }, 2000);
    h_->advance(700);
    if (auto* bonus = dynamic_cast<game::BonusScreen*>(scenes.current())) bonus->pressBack();
    toHome();

    // Help: the settings menu.
    tap(home().helpButton());
    if (openOverlay(game::SettingsPopup::kName)) shot("settings", "settingsPopup: logout dimmed while not connected");
    closeOverlay();

    // The back key: the quit dialog.
    h_->back();
    if (openOverlay("quitAppPopup")) shot("quit", "quitAppPopup");
    closeOverlay();

    // Plays running out: two left, the countdown to the next.
    profile().numPlays = 2;
    profile().playTimestamp = now() - 61;
    reloadHome();
    shot("home-plays", "homeScreen: two plays left, the next one in 08:59");

    profile().numPlays = 0;
    reloadHome();
    tap(home().playButton());
    if (openOverlay(game::BuyPlaysPopup::kName)) shot("buy-plays", "buyPlaysPopup: no plays left");
    closeOverlay();
    h_->platform().scenes().showOverlay(game::BuyCoinsPopup::kName);
    if (openOverlay(game::BuyCoinsPopup::kName)) shot("buy-coins", "buyCoinsPopup (as the bonus screen opens it)");
    closeOverlay();

    // The connect overlay, as the add-friend button and the offers open it; when it ends the
    // home screen comes in again.
    {
        const int entries = home().entryCount();
        h_->platform().scenes().showOverlay(game::FacebookPopup::kName, game::FacebookPopup::Params{});
        if (openOverlay(game::FacebookPopup::kName, 400)) shot("connect", "facebookPopup: connecting, the spinner turning");
        runUntil([this] { return overlay().empty(); }, 20000);
        runUntil([&] { return home().entryCount() > entries; }, 3000);
        toHome();
    }

    // Connected: the week's table with friends' pictures and the week countdown.
    profile().numPlays = 4;
    profile().playTimestamp = now() - 300;
    profile().usingFacebook = true;
    profile().fbuid = kPlayerId;
    profile().forename = "Robin";
    profile().facebookToken = "tour-token";
    profile().facebookTokenExpiry = now() + 3600 * 24 * 30;
    // As the connect overlay leaves it: this week's best, ending next Monday.
    profile().highScoreTime = now();
    profile().highScoreEndTime = game_->utcTime().getNextMondayFromUtcTime(now());
    reloadHome();
    shot("home-weekly", "homeScreen: the weekly table, the player's row second, week countdown");
    h_->platform().scenes().showOverlay(game::BuyPlaysPopup::kName);
    if (openOverlay(game::BuyPlaysPopup::kName)) shot("buy-plays-connected", "buyPlaysPopup: connected (invite on, connect dimmed)");
    closeOverlay();
    tap(home().helpButton());
    if (openOverlay(game::SettingsPopup::kName)) shot("settings-connected", "settingsPopup: logout available");
    closeOverlay();

    // The week is over: last week's final results.
    profile().highScoreTime = now() - 7 * 86400;
    profile().highScoreEndTime = now() - 10;
    reloadHome();
    if (auto* results = dynamic_cast<game::FinalScoresPopup*>(h_->platform().scenes().overlay())) {
        runUntil([this] { return !h_->platform().http().busy(); }, 3000);
        h_->advance(300);
        shot("final-results", "finalScoresPopup: where the player finished last week");
        // Closing it rebuilds the home screen.
        const int entries = home().entryCount();
        tap(results->closeButton());
        runUntil([&] { return home().entryCount() > entries; }, 3000);
        toHome();
    }

    roundTour();

    // Out of the social network, with infinite plays: no hearts, no shop.
    profile().usingFacebook = false;
    profile().infinitePlays = true;
    profile().adsRemoved = true;
    reloadHome();
    shot("home-infinite", "homeScreen: infinite plays and no ads (the paid editions)");
}

// A game as a player plays it: the bonus screen, a power-up bought, the coin offers, the
// round with its countdown and pause, the summary and the new best.
void TourRun::roundTour() {
    engine::SceneManager& scenes = h_->platform().scenes();
    profile().usingFacebook = false;
    profile().numPlays = 5;
    profile().numCoins = 120;
    profile().highScore = 0;
    reloadHome();
    tap(home().playButton());
    if (!runUntil([&] { return scenes.currentName() == game::BonusScreen::kName; }, 2000)) {
        engine::log("tour: the bonus screen did not come");
        ok_ = false;
        return;
    }
    h_->advance(700);
    auto* bonus = dynamic_cast<game::BonusScreen*>(scenes.current());
    // Coins for the extra time and a little more, not for the score bonus after it.
    profile().numCoins = bonus->powerUps()[game::BonusScreen::kExtraTime].cost + 10;
    scenes.gotoScene(game::HomeScreen::kName);
    toHome();
    tap(home().playButton());
    runUntil([&] { return scenes.currentName() == game::BonusScreen::kName; }, 2000);
    h_->advance(700);
    shot("bonus", "bonusScreen: the three power-ups and the coins");
    bonus->tapPowerUp(game::BonusScreen::kExtraTime);
    h_->advance(300);
    shot("bonus-bought", "bonusScreen: extra time bought");
    bonus->tapPowerUp(game::BonusScreen::kScoreBonus);
    if (openOverlay(game::BuyCoinsPopup::kName)) shot("buy-coins-bonus", "buyCoinsPopup over the bonus screen");
    closeOverlay();
    h_->advance(100);
    bonus->pressPlay();
    if (!runUntil([&] { return scenes.currentName() == game::GameScreen::kName; }, 2000)) {
        ok_ = false;
        return;
    }
    h_->advance(1400);
    shot("round-countdown", "gameScreen with gameCountdownPopup");
    auto* round = dynamic_cast<game::GameScreen*>(scenes.current());
    for (int i = 0; i < 9 && waitForBall(4000); ++i) {
        h_->advance(250);
        answerRightly();
    }
    waitForBall(4000);
    h_->advance(120);
    shot("round", "gameScreen: marked cells, a ball in play");
    round->pressPause();
    if (openOverlay("pausePopup", 400)) shot("pause", "pausePopup");
    closeOverlay();
    // On to the end of the round, answering well.
    while (waitForBall(6000)) {
        h_->advance(150);
        answerRightly();
    }
    h_->advance(1200);
    shot("round-end", "gameScreen: the end message");
    if (!runUntil([&] { return scenes.currentName() == game::GameSummaryScreen::kName; }, 8000)) {
        ok_ = false;
        return;
    }
    h_->advance(1500);
    shot("summary-counting", "gameSummaryScreen: the bonuses counting up");
    if (runUntil([&] { return overlay() == game::NewHighScore::kName; }, 20000)) {
        h_->advance(900);
        shot("new-high-score", "newHighScore: the week's new best");
        if (const auto close = h_->findNamed("closeButton"); !close.empty()) {
            h_->tap(close.back().centre().x, close.back().centre().y);
        }
        runUntil([this] { return overlay().empty(); }, 2000);
    }
    h_->advance(600);
    shot("summary", "gameSummaryScreen: the total");
    auto* summary = dynamic_cast<game::GameSummaryScreen*>(scenes.current());
    if (summary) summary->pressButton();
    runUntil([&] {
        return scenes.currentName() == game::HomeScreen::kName || scenes.currentName() == game::BonusScreen::kName;
    }, 3000);
    if (scenes.currentName() == game::BonusScreen::kName) {
        // The card was completed: the next level, from the total. The game goes home from here.
        h_->advance(700);
        shot("bonus-next-level", "bonusScreen: the next level after a completed card, from the total");
        scenes.gotoScene(game::HomeScreen::kName);
    }
    toHome();
    shot("home-after-round", "homeScreen after a round: one play used, the countdown running");

    // The request after a round (the summary puts it when the profile's turn comes); the cross
    // declines it.
    scenes.showOverlay(game::RateOrLike::kName, game::RateOrLikeParams{.likeGame = true});
    if (openOverlay(game::RateOrLike::kName)) shot("rate-or-like", "rateOrLike: the request to like the game's page");
    if (const auto cross = h_->findNamed("cross"); !cross.empty()) h_->tap(cross.back().centre().x, cross.back().centre().y);
    runUntil([this] { return overlay().empty(); }, 2000);
}

bool TourRun::waitForBall(int64_t maxMs) {
    auto* screen = dynamic_cast<game::GameScreen*>(h_->platform().scenes().find(game::GameScreen::kName));
    if (!screen || h_->platform().scenes().currentName() != game::GameScreen::kName) return false;
    const auto& r = screen->round();
    // Before the countdown has ended the round counts as over; it starts when the countdown goes.
    return runUntil([&] { return overlay().empty() && ((r.ballOnDisplay() && r.acceptsAnswers()) || r.roundOver()); },
                    maxMs) &&
           !r.roundOver();
}

void TourRun::answerRightly() {
    auto* screen = dynamic_cast<game::GameScreen*>(h_->platform().scenes().find(game::GameScreen::kName));
    if (!screen) return;
    const game::GameRound& r = screen->round();
    bool tick = false;
    switch (r.ballType()) {
        case game::BallType::eNumber: tick = r.card().isOnCard(r.ballValue()); break;
        case game::BallType::eExtraTime: tick = true; break;
        case game::BallType::eGameOver: tick = false; break;
    }
    const auto found = h_->findNamed(tick ? "tickButton" : "crossButton");
    if (!found.empty()) h_->tap(found.front().centre().x, found.front().centre().y);
}

void TourRun::chinaTour() {
    // The local top ten, filled by a few rounds.
    if (game::LocalScoreDetails* local = game_->localScoreDetails()) {
        for (int64_t s : {42150, 38800, 31020, 27450, 12800, 9300}) local->gameFinished(s);
    }
    profile().newSave = false;
    if (!toHome()) {
        ok_ = false;
        return;
    }
    shot("home-local", "homeScreen: the local top ten, no add-friend button, no hearts");
    tap(home().helpButton());
    if (openOverlay("instructionsPopup", 4800)) shot("instructions", "instructionsPopup: help opens the tutorial here");
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out = "screenshots/tour";
    std::vector<std::string> only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--out") out = argv[i + 1];
        if (a == "--run") only.push_back(argv[i + 1]);
    }
    bool ok = true;
    for (const RunPlan& plan : kRuns) {
        if (!only.empty() && std::find(only.begin(), only.end(), plan.name) == only.end()) continue;
        TourRun run(plan, out);
        const bool done = run.run();
        engine::log("tour: " + plan.name + (done ? " done" : " had failures"));
        ok = done && ok;
    }
    engine::log(ok ? "tour: screenshots written to " + out.string() : "tour: some screenshots failed");
    return ok ? 0 : 1;
}
