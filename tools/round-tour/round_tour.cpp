// round_tour: headless screenshots of a round for review, at four moments, for each device:
//   <device>-1-countdown.png   "Ready" over the card, the top bar and the buttons in place
//   <device>-2-midround.png    marked cells (splats) and a ball just rolled in
//   <device>-2b-iconball.png   a clock ball or a skull in play
//   <device>-2c-pause.png      the pause dialog
//   <device>-2d-wrong.png      the red edge flash of a wrong answer
//   <device>-3-rowburst.png    the row-complete particles sweeping across
//   <device>-4-end.png         the end message ("Card Complete")
//   <device>-5-summary.png     the summary scene with the round's result
//
//   round_tour [--out DIR] [--device NAME]...   (default devices: phone-320x480, phone-640x1136)

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "tools/round-tour/roundPlayer.hpp"

namespace {

int markedCount(const game::BingoCard& card) { return card.markedOff(0) + card.markedOff(1) + card.markedOff(2); }

bool tour(const std::string& deviceName, const std::filesystem::path& out) {
    const auto device = roundtools::deviceNamed(deviceName);
    if (!device) return false;
    roundtools::RoundPlayer p(*device, out);
    if (!p.toHome()) {
        engine::log("round_tour: the home screen was not reached");
        return false;
    }
    auto shot = [&](const std::string& moment) {
        return p.headless().screenshot(deviceName + "-" + moment + ".png").has_value();
    };
    p.enterRound({.level = 1, .startingScore = 0, .extraLife = true});
    p.headless().advance(1400);
    bool ok = shot("1-countdown");
    p.runUntil([&] { return p.platform().scenes().overlay() == nullptr && p.round().ballOnDisplay(); }, 3000);

    const auto& card = p.round().card();
    const int perRow = card.getNumbersPerRow();
    // A few numbers marked, no row complete yet, and a ball in play.
    p.playUntil([&] { return markedCount(card) >= 6; }, 250);
    p.headless().advance(60);
    ok = shot("2-midround") && ok;

    // A wrong answer: the red edge flash and the shake, a moment after the press.
    p.playUntil([&] { return p.round().ballType() == game::BallType::eNumber; }, 100);
    p.answerWrongly();
    p.headless().advance(20);
    ok = shot("2d-wrong") && ok;

    // The pause dialog over the round, and back to play.
    p.tap("pauseButton");
    p.headless().advance(350);
    ok = shot("2c-pause") && ok;
    p.tap("quitCross");
    p.runUntil([&] { return p.platform().scenes().overlay() == nullptr; }, 1000);

    // A clock ball or a skull waiting for its answer.
    p.playUntil([&] { return p.round().ballType() != game::BallType::eNumber; }, 100);
    ok = shot("2b-iconball") && ok;

    // The answer that completes a row, then the sweep a moment later.
    p.playUntil(
        [&] {
            const int ball = p.round().ballValue();
            return card.isOnCard(ball) && card.markedOff(card.getRowColumn(ball).row) == perRow - 1;
        },
        150);
    p.answerRightly();
    p.headless().advance(200 + 230);
    ok = shot("3-rowburst") && ok;

    // On to the end of the round, and the end message once it has grown in.
    p.playUntil([] { return false; }, 100);
    p.runUntil([&] { return p.round().roundOver(); }, 120000);
    p.headless().advance(500 + 500 + 200);
    ok = shot("4-end") && ok;

    // The result handed on to the summary.
    p.runUntil([&] { return p.platform().scenes().currentName() == "gameSummaryScreen"; }, 6000);
    p.headless().advance(100);
    ok = shot("5-summary") && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out = "screenshots/round";
    std::vector<std::string> devices;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--out") out = argv[i + 1];
        if (a == "--device") devices.push_back(argv[i + 1]);
    }
    if (devices.empty()) devices = {"phone-320x480", "phone-640x1136"};
    std::filesystem::create_directories(out);
    bool ok = true;
    for (const auto& d : devices) ok = tour(d, out) && ok;
    engine::log(ok ? "round_tour: screenshots written to " + out.string() : "round_tour: some screenshots failed");
    return ok ? 0 : 1;
}
