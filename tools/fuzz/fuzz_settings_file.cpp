// Fuzz target of "assets/settings.json", the two colours of the app's settings file, read as
// start-up reads it (jsonFile::load, then jsonFile::colourIn for each colour): a colour comes
// out only from an object of three numbers in range, is opaque, and written back the way the
// file writes it, reads back the same; anything else is no colour and the palette's stands.

#include <cstddef>
#include <cstdint>

#include "engine/system/files.hpp"
#include "game/game.hpp"
#include "game/scripts/jsonFile.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    static engine::Files files(engine::Directories{scratch.path(), scratch.path(), scratch.path()});
    static const bool made = files.createDirectory(scratch.path() / "assets");
    fuzz::Run run;
    run.check(made, "the scratch folder takes the file");
    files.write(scratch.path() / game::Game::kSettingsFile, fuzz::textOf(data, size));

    const std::optional<engine::Json> settings = game::jsonFile::load(files, game::Game::kSettingsFile);
    run.check(settings.has_value() == engine::parseJson(fuzz::textOf(data, size)).has_value(),
              "the file loads exactly when it is JSON");
    if (!settings) return 0;
    for (const char* name : {"bgColour", "shadowedTextColour"}) {
        const std::optional<engine::Color> c = game::jsonFile::colourIn(*settings, name);
        if (!c) continue;
        run.check(settings->is_object() && (*settings)[name].is_object(), "a colour comes from an object");
        run.check(c->a == 255, "a settings colour is opaque");
        const engine::Json written{{name, {{"r", c->r}, {"g", c->g}, {"b", c->b}}}};
        run.check(game::jsonFile::colourIn(written, name) == c, "a colour written back reads back the same");
    }
    return 0;
}
