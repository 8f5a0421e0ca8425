// Fuzz target of the server's clock as start-up learns it: the input is the body of the
// backend's answer to getServerTime, served over loopback by the backend stand-in. Start-up
// always goes on, a body without a number leaves the device clock as it is, and the game's
// clock and its weeks are usable whatever the server said.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/backend_rig.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fixtures::BackendRig rig;
    fuzz::Run run;
    rig.stub.on("getServerTime", fixtures::BackendAnswer::raw(std::string(fuzz::textOf(data, size)),
                                                            "application/json"));
    game::UtcTime time(rig.clock, rig.timers, rig.network, rig.api);
    bool done = false;
    time.syncTimeToServer([&done] { done = true; });
    run.check(rig.pumpUntil([&done] { return done; }), "start-up goes on after the server's answer");

    if (run.log().contains("Failed to get a time from the server")) {
        run.check(time.clockOffset() == 0, "without a time from the server the device clock stands");
    }
    const int64_t now = time.getUtcTime();
    const int64_t week = game::UtcTime::getWeekNumFromUtcTime(now);
    const int64_t nextMonday = time.getNextMonday();
    run.check(nextMonday >= game::UtcTime::kWeekEpoch, "no week ends before the first week");
    run.check(time.getCurrentWeekNum() == week, "the current week is the week of now");
    (void)time.getTimezoneOffset();
    return 0;
}
