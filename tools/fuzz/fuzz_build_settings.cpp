// Fuzz target of the build settings (game/config/settings.json, which a production build
// replaces): any bytes give the settings of every edition or an error naming the member at
// fault, and secrets are only ever values that were set.

#include <cstddef>
#include <cstdint>

#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run run;
    // One edition of each kind the settings are picked by: platform, store, simulator.
    const game::Edition editions[] = {
        game::editionFor("simulator", "Linux", "", "1.0"),
        game::editionFor("device", "iPhone OS", "apple", "1.0"),
        game::editionFor("device", "Android", "google", "1.0"),
        game::editionFor("device", "Android", "amazon", "1.0"),
        game::editionFor("device", "Android", "nook", "1.0"),
        game::editionFor("device", "Android", "samsung", "1.0"),
    };
    for (const game::Edition& edition : editions) {
        const game::BuildSettingsResult r = game::parseBuildSettings(fuzz::textOf(data, size), edition);
        if (!r.settings) {
            run.check(!r.error.empty(), "unusable settings say why");
            continue;
        }
        run.check(r.error.empty(), "usable settings come without an error");
        const game::BuildSettings& s = *r.settings;
        run.check(!s.backend.port || (*s.backend.port >= 1 && *s.backend.port <= 65535),
                  "a backend port is 1 to 65535");
        for (const std::string& secret : s.secrets()) run.check(!secret.empty(), "no empty secret is listed");
        (void)s.backend.baseUrl();
        (void)s.stringPlaceholders();
    }
    return 0;
}
