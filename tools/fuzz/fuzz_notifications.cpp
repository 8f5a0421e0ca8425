// Fuzz target of the local notifications' schedule file ("notifications.json" in the
// documents folder): whatever it holds, the schedule that loads has only notifications still
// to come, each id once; a notification scheduled next gets an id none of them has, and the
// schedule saved then loads back as it was.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "engine/app/headless.hpp"
#include "engine/services/local_notifications.hpp"
#include "engine/system/files.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace {

bool same(const std::vector<engine::ScheduledNotification>& a, const std::vector<engine::ScheduledNotification>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].fireAtMs != b[i].fireAtMs || a[i].alert != b[i].alert || a[i].sound != b[i].sound)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    static engine::Headless h({.dataDir = scratch.path()});
    fuzz::Run run;
    engine::Platform& p = h.platform();
    const auto file = p.files().documentsDir() / engine::LocalNotifications::kScheduleFile;
    p.files().write(file, fuzz::textOf(data, size));
    {
        engine::LocalNotifications notes(p.files(), p.clock(), p.timers(), p.alerts(), p.audio(), p.events(), "t");
        const int64_t now = p.clock().wallMillis();
        std::set<uint64_t> ids;
        for (const engine::ScheduledNotification& n : notes.pending()) {
            run.check(n.fireAtMs > now, "only notifications still to come are pending");
            run.check(ids.insert(n.id).second, "each pending id once");
        }
        const uint64_t next = notes.schedule(60, "Fuzz", "");
        run.check(!ids.count(next), "a new notification gets an id no pending one has");
        run.check(notes.pending().size() == ids.size() + 1, "scheduling adds one");

        engine::LocalNotifications again(p.files(), p.clock(), p.timers(), p.alerts(), p.audio(), p.events(), "t");
        run.check(same(again.pending(), notes.pending()), "the saved schedule loads back as it was");
        again.cancelAll();
    }
    p.files().remove(file);
    return 0;
}
