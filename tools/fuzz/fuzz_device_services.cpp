// Fuzz target of the device profile's "services" section as each service reads it: the input
// is the section's JSON, given to a headless platform as its device's services. The push
// script (services.push), the social network's answers (services.social) and both ad
// networks' settings (services.ads) are read; a value a service cannot use is logged and its
// default stands. The platform then runs: a login and a dialog through the social client,
// frames for the push script's first seconds. Whatever the section says, each answer comes
// once and nothing stops the run.

#include <cstddef>
#include <cstdint>

#include "engine/app/headless.hpp"
#include "engine/services/house_ads.hpp"
#include "engine/services/services.hpp"
#include "engine/services/social_client.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    fuzz::Run run;
    std::optional<engine::Json> services = engine::parseJson(fuzz::textOf(data, size));
    if (!services || !services->is_object()) return 0;  // the profile's own parser refuses these
    engine::DeviceProfile device = engine::defaultDeviceProfile();
    device.environment = "device";
    device.services = std::move(*services);
    engine::Headless h({.device = device, .dataDir = scratch.path()});
    h.start(nullptr);
    engine::Platform& p = h.platform();
    for (const char* network : {"primary", "fallback"}) {
        engine::HouseAds ads(p.services().adEnvironment("http://127.0.0.1:9/promoted"), network);
    }
    int logins = 0, dialogs = 0;
    p.social().login("464535981826139", {"publish_actions"}, [&](const engine::SocialEvent&) { ++logins; });
    h.advance(100);
    run.check(logins == 1, "a login is answered once");
    p.social().showDialog("feed", {{"name", "Fuzz"}}, [&](const engine::SocialEvent&) { ++dialogs; });
    h.advance(100);
    p.social().answerDialog(false);
    h.advance(100);
    run.check(dialogs == 1, "a dialog is answered once");
    h.advance(3000);
    return 0;
}
