// Quillow Bingo: the desktop host starts the platform layer and hands it to the game.
#include "engine/app/host.hpp"
#include "engine/app/platform.hpp"
#include "engine/display/text.hpp"

namespace {

// Until the start-up sequence exists: the violet stage with the game's name in its centre.
std::shared_ptr<void> startGame(engine::Platform& platform) {
    platform.stage().background = {58, 24, 110, 255};
    auto* title = platform.stage().root().add<engine::Text>(
        platform.resources(),
        engine::TextOptions{.text = "Quillow Bingo", .font = "Londrina Solid", .fontSize = 44,
                            .align = engine::TextAlign::center, .color = {255, 221, 51, 255}});
    title->x = engine::Metrics::kContentWidth / 2;
    title->y = engine::Metrics::kContentHeight / 2;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) { return engine::runHost(argc, argv, startGame); }
