// The server killed outright (SIGKILL) in the middle of a load of saves and started again on
// the same database: every save that was answered with success is there, the database opens
// without any repair, and the sessions go on.

#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/server/harness.hpp"

namespace server_test {
namespace {

TEST(ServerCrash, NoAnsweredSaveIsLostWhenTheServerIsKilled) {
    constexpr int kPlayers = 8;
    constexpr int kKillAfter = 400;  // answered saves before the kill
    TestServer server({.settings = {{"threads", 16}, {"databaseConnections", 8}}});
    server.setClock(kWednesday);
    std::vector<std::string> sessions;
    for (int i = 0; i < kPlayers; ++i) {
        const std::string token = "crashToken" + std::to_string(i);
        server.addUser(token, {"30000000000000" + std::to_string(i), "P", std::to_string(i)});
        sessions.push_back(server.connect(token));
    }

    std::mutex mutex;
    std::condition_variable enough;
    int answered = 0;
    std::vector<int64_t> bestAnswered(kPlayers, 0);
    std::atomic<bool> down{false};
    const int port = server.port();
    std::vector<std::thread> clients;
    for (int p = 0; p < kPlayers; ++p) {
        clients.emplace_back([&, p] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(10, 0);
            for (int64_t score = 1; !down; ++score) {
                // Salts of this thread's own range: never one twice in a session.
                const int64_t salt = 1 + p * 1000000 + score;
                auto res = client.Post(TestServer::path("saveScoreWithTime").c_str(),
                                       TestServer::signedBody(kSecret, salt, sessions[p],
                                                              {{"highScore", std::to_string(score * 10)},
                                                               {"highScoreTime", std::to_string(kWednesday)}}),
                                       "application/x-www-form-urlencoded");
                if (!res) {
                    if (down) return;
                    continue;  // the connection went with the server; the next try finds out
                }
                const Json body = Json::parse(res->body, nullptr, false);
                if (body.is_object() && body.value("responseCode", 0) == 1) {
                    std::lock_guard lock(mutex);
                    bestAnswered[p] = score * 10;
                    ++answered;
                    enough.notify_all();
                }
            }
        });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(enough.wait_for(lock, std::chrono::seconds(120), [&] { return answered >= kKillAfter; }));
    }
    server.process().stop(SIGKILL);
    down = true;
    for (auto& t : clients) t.join();
    const std::vector<int64_t> answeredBest = bestAnswered;  // nothing changes it any more

    if (!server.db.postgres()) {
        EXPECT_EQ(server.db.query("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    }
    server.restart();
    for (int p = 0; p < kPlayers; ++p) {
        SCOPED_TRACE(p);
        Answer table = server.call("getHighScoresWithTimeNoNewScore", {{"weekNumber", "0"}}, sessions[p]);
        ASSERT_EQ(table.code(), 1) << table.raw;
        // Under load a client may have had no save answered before the kill: its table may then
        // be empty, or hold a save that was written but never answered.
        if (answeredBest[p] == 0 && table.payload().empty()) continue;
        ASSERT_EQ(table.payload().size(), 1u);
        EXPECT_GE(table.payload()[0]["highScore"].get<int64_t>(), answeredBest[p]);
    }
    // And it takes new saves.
    EXPECT_EQ(server.call("saveScoreWithTime", {{"highScore", "999999999"}, {"highScoreTime", std::to_string(kWednesday)}},
                          sessions[0])
                  .code(),
              1);
}

}  // namespace
}  // namespace server_test
