/*
 * Records analytics calls in memory and appends accepted events to a log file. Events are accepted
 * only once init has run; the call record is written before that state is checked, so refused
 * calls land in it too.
 */
#include "engine/services/analytics_client.hpp"

#include <cstdio>
#include <fstream>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"

namespace engine {

namespace {

std::string isoTime(int64_t epochSeconds) {
    const CalendarTime t = utcCalendar(epochSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace

AnalyticsClient::AnalyticsClient(Files& files, Clock& clock) : files_(files), clock_(clock) {}

void AnalyticsClient::init(const std::string& key) {
    calls_.push_back("init");
    if (started_) {
        log("Analytics: already started; the second start is ignored");
        return;
    }
    started_ = true;
    key_ = key;
    log("Analytics: session started");
}

void AnalyticsClient::logEvent(const std::string& name) {
    calls_.push_back(name);
    if (!started_) {
        log("Analytics: not started; event \"" + name + "\" not recorded");
        return;
    }
    events_.push_back(name);
    log("Analytics event: " + name);
    // One JSON object a line: an event name can never break the log's shape.
    const Json line{{"time", isoTime(clock_.wallSeconds())}, {"event", name}};
    const std::filesystem::path file = files_.documentsDir() / kLogFile;
    // Opened anew for each event, so no handle stays open between calls; binary mode keeps the
    // line end a single byte on every platform.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << line.dump() << '\n';
    // Buffered output can fail as late as the flush, so the stream is tested after it.
    out.flush();
    if (!out) log("Analytics: could not append to " + file.string());
}

}  // namespace engine
