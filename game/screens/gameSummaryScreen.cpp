#include "game/screens/gameSummaryScreen.hpp"

#include <utility>

#include "engine/app/platform.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "game/gameScripts/bingoCard.hpp"
#include "game/game.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

constexpr int kLineCount = 6;
constexpr double kFirstLineY = 150;
constexpr double kLineStep = 34;
constexpr engine::Color kTextColour{255, 244, 220, 255};

}  // namespace

std::vector<std::string> GameSummaryScreen::linesFor(const GameSummaryParams& r) {
    const bool complete = r.bingoCard && r.bingoCard->cardFinished();
    const int rows = r.bingoCard ? r.bingoCard->getNumCompletedRows() : 0;
    return {
        "Level " + std::to_string(r.level),
        "Score " + TextUtil::scoreToCommaString(r.finalScore),
        "Time left " + std::to_string(r.timeRemaining / 1000) + "." + std::to_string(r.timeRemaining % 1000 / 100) +
            " s",
        "Rows complete " + std::to_string(rows),
        complete ? "Card complete" : "Card not complete",
        "Tap to continue",
    };
}

void GameSummaryScreen::created() {
    view().name = kName;
    const auto& m = game().metrics();
    // The whole visible screen takes the tap that leads home.
    auto* catcher = view().add<engine::Rect>(m.totalWidth, m.totalHeight);
    catcher->anchorX = catcher->anchorY = 0;
    catcher->x = m.leftX;
    catcher->y = m.topY;
    catcher->setFillColor({0, 0, 0, 0});
    catcher->isHitTestable = true;
    catcher->onTap([this](const engine::TapEvent&) {
        goHome();
        return true;
    });
    for (int i = 0; i < kLineCount; ++i) {
        auto* t = view().add<engine::Text>(game().platform().resources(),
                                           engine::TextOptions{.text = " ",
                                                               .font = game().edition().russoOne,
                                                               .fontSize = i == 1 ? 30.0 : 22.0,
                                                               .align = engine::TextAlign::center,
                                                               .color = kTextColour});
        t->x = 160;
        t->y = kFirstLineY + i * kLineStep + (i == kLineCount - 1 ? 20 : 0);
        lines_.push_back(t);
    }
}

void GameSummaryScreen::entered() {
    leaving_ = false;
    const auto* p = params<GameSummaryParams>();
    const auto lines = linesFor(p ? *p : GameSummaryParams{});
    for (size_t i = 0; i < lines_.size() && i < lines.size(); ++i) lines_[i]->setText(lines[i]);
    setBackFunc([this] { goHome(); });
}

void GameSummaryScreen::goHome() {
    if (leaving_) return;
    leaving_ = true;
    setBackFunc({});
    scenes().gotoScene("homeScreen");
}

}  // namespace game
