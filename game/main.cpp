// Quillow Bingo: the desktop host starts the platform layer and hands it to the game.
#include "engine/core/log.hpp"

int main() {
    engine::log("Quillow Bingo");
    return 0;
}
