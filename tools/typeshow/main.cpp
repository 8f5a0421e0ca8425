// typeshow: screenshots of the bitmap fonts and the row-complete particles, rendered by the
// headless runner at the default device's size (for review; nothing is committed).
//
//   typeshow [--out DIR]     writes DIR/type-and-particles.png (the flash mid-sweep) and
//                            DIR/type-and-particles-late.png (the flash dying away)

#include <filesystem>
#include <string>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "tools/typeshow/showcase.hpp"

int main(int argc, char** argv) {
    std::filesystem::path out = "screenshots";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--out") out = argv[i + 1];
    }
    engine::Headless h({.seed = 1, .screenshotDir = out});
    h.start([](engine::Platform& p) { return typeshow::buildShowcase(p); });
    h.advance(400);
    const auto mid = h.screenshot("type-and-particles.png");
    h.advance(700);
    const auto late = h.screenshot("type-and-particles-late.png");
    if (!mid || !late) return 1;
    engine::log("typeshow: wrote " + mid->string() + " and " + late->string());
    return 0;
}
