// Quillow Bingo: the desktop host builds the platform and hands it to the game, which runs
// its start-up sequence from here.
#include <memory>

#include "engine/app/host.hpp"
#include "engine/app/platform.hpp"
#include "game/autoplay/autoplay.hpp"
#include "game/game.hpp"

int main(int argc, char** argv) {
    return engine::runHost(argc, argv, [](engine::Platform& platform) -> std::shared_ptr<void> {
        auto game = std::make_shared<game::Game>(platform);
        game->start();
        return game;
    }, game::Autoplay::make);
}
