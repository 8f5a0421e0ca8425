// tour: headless screenshots of every screen and overlay of the game, for review.
//
//   tour_run [--out DIR] [--run NAME]...
//
// Runs (each its own folder under DIR): phone-320x480-en, phone-640x1136-en, phone-320x480-de
// and china-none-en (the edition that keeps its scores on the device). The game runs whole,
// with taps where a player would tap, against a real quillow-server (on SQLite) and a real
// quillow-devnet, started for each run on free loopback ports and stopped afterwards. Before
// the tour's player (the network's test player Ada) connects, a few of her friends connect
// and save a best in headless games of their own, so the weekly table holds the network's
// names and pictures; the week rolls over by moving both services' clocks. Each folder gets
// index.txt, one line per screenshot saying what it shows.

#include <httplib.h>

#include <algorithm>
#include <csignal>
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
#include "tests/fixtures/devnet_process.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/server_process.hpp"
#include "tests/fixtures/temp_dir.hpp"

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

// Friends of the tour's player on the development network (devnet/world.json) who play this
// week before she connects, with the best each saves.
struct Friend {
    const char* id;
    int64_t score;
};
const Friend kFriends[] = {
    {"100000016634526", 48210},  // Bruno Okafor
    {"100000068624419", 41005},  // Maximiliana Wolfeschlegelsteinhausen
    {"100000015451789", 28760},  // Chloé Dubois
    {"100000036720841", 22140},  // Greta Müller
    {"100000048538104", 9050},   // Hiroshi Tanaka
};
constexpr int64_t kPlayerScore = 30450;

// The backend and the development network as processes on free loopback ports, and what the
// game's settings must say to reach them. Both stop when it goes.
struct OnlineWorld {
    OnlineWorld()
        : server(QUILLOW_BINARY_DIR "/server/quillow-server",
                 {"--listen", "127.0.0.1:0", "--db", (dir / "server.sqlite3").string(),
                  "--graph-url", devnet.graph(), "--clock-file", clockFile().string()}) {
        port = server.waitForPort();
        if (port == 0) throw std::runtime_error("quillow-server did not start");
    }
    ~OnlineWorld() { server.stop(SIGTERM); }

    fs::path clockFile() {
        const fs::path file = dir / "clock";
        if (!fs::exists(file)) std::ofstream(file) << "0";
        return file;
    }
    // Moves both services' clocks `seconds` ahead of the wall clock.
    void moveClocks(int64_t seconds) {
        std::ofstream(clockFile()) << seconds;
        httplib::Client web(devnet.web());
        web.Post("/devnet/clock", httplib::Params{{"offset", std::to_string(seconds)}});
    }
    void pointAt(game::BuildSettings& s) const {
        s.backend.scheme = "http";
        s.backend.host = "127.0.0.1";
        s.backend.port = port;
        s.graphApiUrl = s.graphPictureUrl = devnet.graph();
        s.facebookWebUrl = devnet.web();
        s.facebookMobileUrl = devnet.web() + "/m";
        s.pushServiceUrl = devnet.push();
    }

    fixtures::TempDir dir{"quillow-tour"};
    fixtures::DevnetProcess devnet;
    fixtures::ServerProcess server;
    int port = 0;
};

class TourRun {
public:
    TourRun(const RunPlan& plan, const fs::path& out) : plan_(plan), out_(out / plan.name) {}

    bool run();

private:
    bool start();
    void startGame(uint64_t seed);
    void seedFriendsWeek();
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
    void weekRollsOver();

    RunPlan plan_;
    fs::path out_;
    std::unique_ptr<OnlineWorld> world_;
    engine::DeviceProfile device_;
    fs::path dataDir_;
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
    device_ = *loaded.profile;
    device_.interfaceLanguage = device_.localeLanguage = plan_.language;
    device_.localeCountry = plan_.language == "de" ? "DE" : "GB";
    // The tour's player logs in through the network's non-interactive login.
    device_.services["social"] = engine::Json{{"player", fixtures::DevnetProcess::kAda}};
    fs::remove_all(out_);
    fs::create_directories(out_);
    index_.open(out_ / "index.txt");

    try {
        world_ = std::make_unique<OnlineWorld>();
    } catch (const std::exception& e) {
        engine::log(std::string("tour: the services did not start: ") + e.what());
        return false;
    }
    dataDir_ = world_->dir / "player";
    if (plan_.device != "china-none") seedFriendsWeek();
    startGame(7);
    return true;
}

void TourRun::startGame(uint64_t seed) {
    game_ = nullptr;
    h_.reset();
    game::BuildSettings settings = game::buildSettingsFor(game::editionFor(device_));
    world_->pointAt(settings);
    h_ = std::make_unique<engine::Headless>(engine::HeadlessOptions{
        .device = device_, .dataDir = dataDir_, .seed = seed, .screenshotDir = out_});
    h_->start([this, settings](engine::Platform& p) {
        auto made = std::make_shared<game::Game>(p, game::GameOptions{.buildSettings = settings});
        game_ = made.get();
        made->start();
        return made;
    });
}

// Each friend connects through the add-friend button on a phone of their own, declines the
// invitation it offers, and saves this week's best.
void TourRun::seedFriendsWeek() {
    uint64_t seed = 100;
    for (const Friend& f : kFriends) {
        fixtures::GameRigOptions o;
        o.device = fixtures::GameRigOptions::androidPhone(engine::Json{{"player", f.id}});
        o.dataDir = world_->dir / f.id;
        o.seed = ++seed;  // every phone its own salts
        o.adjustSettings = [this](game::BuildSettings& s) { world_->pointAt(s); };
        fixtures::GameRig rig(std::move(o));
        rig.start();
        bool connected = rig.runUntilScene(game::HomeScreen::kName, 10000);
        rig.headless().advance(1500);
        const auto button = rig.headless().findNamed("addFriendButton");
        connected = connected && !button.empty();
        if (connected) {
            rig.headless().tap(button.front().centre().x, button.front().centre().y);
            connected = rig.runUntil(
                [&] {
                    return rig.game().playerDetails()->usingFacebook &&
                           rig.platform().social().dialogShowing();
                },
                15000);
        }
        if (!connected) {
            engine::log(std::string("tour: friend ") + f.id + " did not connect");
            ok_ = false;
            continue;
        }
        rig.platform().social().answerDialog(false);
        rig.headless().advance(1000);
        rig.game().playerDetails()->gameFinished(30, f.score);
        rig.runUntil([&] { return !rig.platform().http().busy(); }, 5000);
        rig.headless().advance(500);
    }
}

// A week on: both services' clocks move on, and the game starts again as a player opens it.
void TourRun::weekRollsOver() {
    world_->moveClocks(7 * 24 * 3600);
    startGame(8);  // a new launch, new salts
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

    // Connecting through the add-friend button: the connect overlay, then the invitation it
    // offers; Send goes to the network.
    profile().numPlays = 4;
    profile().playTimestamp = now() - 300;
    reloadHome();
    tap(home().addFriendButton());
    if (openOverlay(game::FacebookPopup::kName, 400))
        shot("connect", "facebookPopup: connecting, the spinner turning");
    if (runUntil(
            [this] { return profile().usingFacebook && h_->platform().social().dialogShowing(); },
            20000)) {
        h_->advance(400);
        shot("invite", "the social network's invitation dialog, as connecting offers it");
        if (!h_->tapText("Send")) h_->platform().social().answerDialog(true);
        runUntil([this] { return !h_->platform().social().dialogShowing(); }, 3000);
    } else {
        engine::log("tour: the player did not connect");
        ok_ = false;
    }
    // This week's best, saved as a round's summary saves it; the table comes from the backend.
    profile().gameFinished(30, kPlayerScore);
    runUntil([this] { return !h_->platform().http().busy(); }, 5000);
    reloadHome();
    shot("home-weekly",
         "homeScreen: the weekly table of the network's friends, the player's row third, week "
         "countdown");
    h_->platform().scenes().showOverlay(game::BuyPlaysPopup::kName);
    if (openOverlay(game::BuyPlaysPopup::kName)) shot("buy-plays-connected", "buyPlaysPopup: connected (invite on, connect dimmed)");
    closeOverlay();
    tap(home().helpButton());
    if (openOverlay(game::SettingsPopup::kName)) shot("settings-connected", "settingsPopup: logout available");
    closeOverlay();

    // The week is over: the game opens again on last week's final results; sharing them
    // opens the network's feed dialog.
    weekRollsOver();
    if (runUntil([this] { return overlay() == game::FinalScoresPopup::kName; }, 15000)) {
        auto* results = dynamic_cast<game::FinalScoresPopup*>(h_->platform().scenes().overlay());
        runUntil([this] { return !h_->platform().http().busy(); }, 5000);
        h_->advance(800);
        shot("final-results",
             "finalScoresPopup: where the player finished last week among her friends");
        const int entries = home().entryCount();
        tap(results->shareButton());
        if (runUntil([this] { return h_->platform().social().dialogShowing(); }, 3000)) {
            h_->advance(400);
            shot("share", "the social network's feed dialog, sharing last week's result");
            if (!h_->tapText("Post")) h_->platform().social().answerDialog(true);
        } else {
            tap(results->closeButton());
        }
        // Closing it rebuilds the home screen.
        runUntil([&] { return home().entryCount() > entries; }, 5000);
        toHome();
    } else {
        engine::log("tour: last week's final results did not come");
        ok_ = false;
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
