// Fuzz target of device profiles (devices/NAME.json): any bytes give a profile or an error
// that names the file, and a profile holds only values the host and the game can use.

#include <cstddef>
#include <cstdint>

#include "engine/system/device.hpp"
#include "game/config/edition.hpp"
#include "game/scripts/lib_i18n.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run run;
    const engine::DeviceProfileResult r =
        engine::parseDeviceProfile(fuzz::textOf(data, size), "fuzz", "devices/fuzz.json");
    if (!r.profile) {
        run.check(r.error.starts_with("devices/fuzz.json: "), "an error names the file");
        return 0;
    }
    const engine::DeviceProfile& p = *r.profile;
    run.check(r.error.empty(), "a profile comes without an error");
    run.check(p.name == "fuzz", "the profile keeps its name");
    run.check(p.environment == "simulator" || p.environment == "device",
              "the environment is the simulator or a device");
    run.check(p.screen.width >= 1 && p.screen.width <= 16384 && p.screen.height >= 1 &&
                  p.screen.height <= 16384,
              "the screen is 1 to 16384 pixels each way");
    run.check(p.services.is_object(), "the services' settings are an object");

    // What start-up makes of a profile must hold for every profile.
    (void)game::editionFor(p);
    (void)game::I18n::deviceLanguage(p);
    (void)engine::toJson(p.services);
    return 0;
}
