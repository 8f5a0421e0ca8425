#pragma once
// Stand-in for the platform's analytics service: started once with the app's key, it records
// named events. Each event is appended with its time to a log in the documents directory, one
// JSON object a line ({"time": "2026-01-07T12:00:00Z", "event": "appLoaded"}), so a run can
// be read back. The key is not written anywhere.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Clock;
class Files;

class AnalyticsClient {
public:
    static constexpr const char* kLogFile = "analytics.log";

    /// The references must outlive this object.
    AnalyticsClient(Files& files, Clock& clock);

    /// Starts the service with the app's key; a second start is ignored with a log line.
    void init(const std::string& key);
    /// Records an event (and logs "Analytics event: " and its name). Before init the service
    /// is not running: nothing is recorded.
    void logEvent(const std::string& name);

    bool started() const { return started_; }
    /// The key the service was started with (empty before init).
    const std::string& key() const { return key_; }
    /// Every call that reached the service, in order ("init", then each event's name), also
    /// those it refused: what tests assert on.
    const std::vector<std::string>& calls() const { return calls_; }
    /// The events recorded, in order.
    const std::vector<std::string>& events() const { return events_; }

private:
    Files& files_;
    Clock& clock_;
    bool started_ = false;
    std::string key_;
    std::vector<std::string> calls_;
    std::vector<std::string> events_;
};

}  // namespace engine
