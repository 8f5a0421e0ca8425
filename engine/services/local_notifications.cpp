/*
 * Keeps a list of pending notifications in memory and in a JSON file, and delivers entries once
 * the wall clock reaches their time. The list is loaded on construction; schedule, cancelAll and
 * check then change it, save it and call updateTimer, in that order. The repeating timer runs only
 * while something is pending and leads through check to deliver, which plays the sound, shows the
 * alert and raises the event.
 */
#include "engine/services/local_notifications.hpp"

#include <algorithm>

#include "engine/audio/audio.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/events.hpp"
#include "engine/core/log.hpp"
#include "engine/system/alerts.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"

namespace engine {

namespace {

Json toJson(const ScheduledNotification& n) {
    return Json{{"id", n.id}, {"fireAtMs", n.fireAtMs}, {"alert", n.alert}, {"sound", n.sound}};
}

// All four members must be present with the right type, or the whole entry is refused; an id of
// -1, for example, fails the unsigned test.
std::optional<ScheduledNotification> fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto member = [&j](const char* key) -> const Json* { return j.contains(key) ? &j[key] : nullptr; };
    const Json* id = member("id");
    const Json* at = member("fireAtMs");
    const Json* alert = member("alert");
    const Json* sound = member("sound");
    if (!id || !id->is_number_unsigned() || !at || !at->is_number_integer() || !alert || !alert->is_string() ||
        !sound || !sound->is_string()) {
        return std::nullopt;
    }
    return ScheduledNotification{id->get<uint64_t>(), at->get<int64_t>(), alert->get<std::string>(),
                                 sound->get<std::string>()};
}

}  // namespace

LocalNotifications::LocalNotifications(Files& files, Clock& clock, Timers& timers, Alerts& alerts, Audio& audio,
                                       Events& events, std::string appTitle)
    : files_(files),
      clock_(clock),
      timers_(timers),
      alerts_(alerts),
      audio_(audio),
      events_(events),
      appTitle_(std::move(appTitle)) {
    load();
}

// The timer's callback holds this, so it must not fire after the object is gone.
LocalNotifications::~LocalNotifications() { checkTimer_.cancel(); }

void LocalNotifications::load() {
    const std::filesystem::path file = files_.documentsDir() / kScheduleFile;
    const Files::Read read = Files::readUpTo(file, kMaxScheduleBytes);
    // A missing file is the normal state before anything was scheduled, so it is not logged.
    if (read.status == Files::Read::Status::missing) return;
    if (read.status != Files::Read::Status::ok) {
        log("Local notifications: cannot read " + file.string() + " (" + read.error + "); starting with none pending");
        return;
    }
    std::optional<Json> root = parseJson(read.bytes);
    if (!root || !root->is_object() || !root->contains("notifications") || !(*root)["notifications"].is_array()) {
        log("Local notifications: " + file.string() + " is not a schedule; starting with none pending");
        return;
    }
    if (root->contains("nextId") && (*root)["nextId"].is_number_unsigned()) {
        nextId_ = std::max<uint64_t>(1, (*root)["nextId"].get<uint64_t>());
    }
    const int64_t now = clock_.wallMillis();
    bool changed = false;
    for (const Json& entry : (*root)["notifications"]) {
        std::optional<ScheduledNotification> n = fromJson(entry);
        // An id twice would let one cancellation or delivery stand for two notifications.
        const bool repeated = n && std::any_of(pending_.begin(), pending_.end(),
                                               [&n](const ScheduledNotification& p) { return p.id == n->id; });
        if (!n || repeated) {
            log("Local notifications: an entry of the schedule is damaged and was dropped");
            changed = true;
            continue;
        }
        // Done before the overdue test, so entries dropped there count too: with nextId 3 in the
        // file and an entry of id 7, the next id given is 8.
        nextId_ = std::max(nextId_, n->id + 1);
        if (n->fireAtMs <= now) {
            // The desktop showed it (or would have) while the game was closed.
            log("Local notification fell due while the game was closed: " + n->alert);
            changed = true;
            continue;
        }
        pending_.push_back(std::move(*n));
    }
    // Without this write the dropped entries would be logged again at the next launch.
    if (changed) save();
    updateTimer();
}

void LocalNotifications::save() const {
    Json list = Json::array();
    for (const ScheduledNotification& n : pending_) list.push_back(toJson(n));
    const Json root{{"nextId", nextId_}, {"notifications", std::move(list)}};
    if (!files_.writeAtomic(files_.documentsDir() / kScheduleFile, root.dump(2))) {
        log("Local notifications: the schedule could not be saved");
    }
}

uint64_t LocalNotifications::schedule(int64_t delaySeconds, std::string alert, std::string sound) {
    // The time is stored as an absolute moment: 5 seconds at wall time 10000 gives 15000. Even a
    // delay of 0 is not delivered here but by a later check.
    ScheduledNotification n{nextId_++, clock_.wallMillis() + std::max<int64_t>(0, delaySeconds) * 1000,
                            std::move(alert), std::move(sound)};
    const uint64_t id = n.id;
    pending_.push_back(std::move(n));
    save();
    updateTimer();
    return id;
}

void LocalNotifications::cancelAll() {
    pending_.clear();
    // nextId_ is kept and saved with the empty list, so ids of cancelled notifications are not
    // handed out again.
    save();
    updateTimer();
}

void LocalNotifications::updateTimer() {
    // Checked against the wall clock rather than timed from now, so a clock that is set
    // (or a machine that slept) still delivers on time.
    if (pending_.empty()) {
        checkTimer_.cancel();
    } else if (!checkTimer_.active()) {
        // A running timer is left alone: restarting it on every schedule call would push the next
        // check back each time.
        checkTimer_ = timers_.every(kCheckIntervalMs, [this] { check(); });
    }
}

void LocalNotifications::check() {
    const int64_t now = clock_.wallMillis();
    std::vector<ScheduledNotification> due;
    std::erase_if(pending_, [&](const ScheduledNotification& n) {
        if (n.fireAtMs > now) return false;
        due.push_back(n);
        return true;
    });
    if (due.empty()) return;
    // pending_ is in order of scheduling, so the batch is put in order of time; entries with equal
    // times keep their scheduling order.
    std::stable_sort(due.begin(), due.end(),
                     [](const ScheduledNotification& a, const ScheduledNotification& b) { return a.fireAtMs < b.fireAtMs; });
    // Saved before delivery, so a process that ends midway does not find the batch in the file
    // again. An event handler may call schedule or cancelAll without disturbing the loop, because
    // due is a local copy; a cancellation therefore does not stop the rest of the batch.
    save();
    updateTimer();
    for (const ScheduledNotification& n : due) deliver(n);
}

void LocalNotifications::deliver(const ScheduledNotification& n) {
    log("Local notification: " + n.alert);
    delivered_.push_back(n);
    if (!n.sound.empty()) {
        std::filesystem::path sound = n.sound;
        if (sound.is_relative()) sound = files_.resourceDir() / sound;
        audio_.playEventSound(audio_.load(sound));
    }
    alerts_.show({.title = appTitle_, .message = n.alert, .buttons = {"OK"}});
    events_.dispatch(Event{kEventName, "local", Json{{"id", n.id}, {"alert", n.alert}, {"sound", n.sound}}});
}

}  // namespace engine
