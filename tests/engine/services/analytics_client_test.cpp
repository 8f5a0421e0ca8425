// The analytics stand-in: a session started with a key, events appended with their time.

#include <gtest/gtest.h>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/services/analytics_client.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"

#include <filesystem>
#include <sstream>
#include "tests/fixtures/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(AnalyticsClient, EventsAreAppendedWithTheirTimeOnlyOnceStarted) {
    const fixtures::TempDir root("quillow-analytics");
    engine::Files files(engine::Directories::under(root.path(), root.path()));
    engine::VirtualClock clock;
    engine::LogCapture cap;

    engine::AnalyticsClient service(files, clock);
    // An event before init is noted in calls() but is neither kept in events() nor written, and
    // the log file is not even created.
    service.logEvent("early");
    EXPECT_FALSE(files.exists(files.documentsDir() / engine::AnalyticsClient::kLogFile));
    service.init("1L6I5WSWT43F8VFIKS8Z");
    service.logEvent("appLoaded");
    // 61000 ms is one minute and one second, which turns the first entry's 12:00:00 into 12:01:01
    // for the second.
    clock.advance(61000);
    service.logEvent("gameEnded - board complete");
    // A repeated init is counted as a call, but the first key stands.
    service.init("other");

    EXPECT_EQ(service.key(), "1L6I5WSWT43F8VFIKS8Z");
    EXPECT_EQ(service.calls(),
              (std::vector<std::string>{"early", "init", "appLoaded", "gameEnded - board complete", "init"}));
    EXPECT_EQ(service.events(), (std::vector<std::string>{"appLoaded", "gameEnded - board complete"}));

    // A second client on the same folder (the next launch) appends to the same log.
    engine::AnalyticsClient next(files, clock);
    // This client shares the folder and clock but has its own state, so it needs its own init
    // before it writes.
    next.init("k");
    next.logEvent("appLoaded");

    auto text = files.read(files.documentsDir() / engine::AnalyticsClient::kLogFile);
    ASSERT_TRUE(text);
    std::istringstream lines(*text);
    std::vector<engine::Json> entries;
    // The log holds one JSON object per line, so each line is parsed alone; the file as a whole is
    // not one JSON document.
    for (std::string line; std::getline(lines, line);) {
        auto j = engine::parseJson(line);
        ASSERT_TRUE(j) << line;
        entries.push_back(*j);
    }
    // Two entries from the first client and one from the second. A log restarted at launch would
    // hold one, and the early event would have made four.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (engine::Json{{"time", "2026-01-07T12:00:00Z"}, {"event", "appLoaded"}}));
    EXPECT_EQ(entries[1]["time"], "2026-01-07T12:01:01Z");
    EXPECT_EQ(entries[1]["event"], "gameEnded - board complete");
    EXPECT_EQ(text->find("1L6I5WSWT43F8VFIKS8Z"), std::string::npos) << "the key is not written";
    EXPECT_FALSE(cap.contains("1L6I5WSWT43F8VFIKS8Z")) << "nor logged";
}

}  // namespace
