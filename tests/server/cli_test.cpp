// The command line and the connection limits of quillow-server as outside tools see them.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <fstream>

#include "tests/server/harness.hpp"

namespace server_test {
namespace {

// Runs quillow-server with `args` to its end; answers (exit code, what it wrote).
std::pair<int, std::string> runToEnd(const std::vector<std::string>& args) {
    fixtures::ServerProcess p(serverBinary(), args, true);
    // The predicate accepts no line, so the wait lasts until the process has ended and its output
    // is complete.
    p.waitForLine([](const std::string&) { return false; });  // until it ends
    // The process has already ended here, so stop() is called for the exit status.
    const int code = fixtures::ServerProcess::exitCode(p.stop(0));
    std::string err;
    for (const auto& l : p.lines()) err += l + "\n";
    return {code, err};
}

TEST(ServerCommandLine, RefusesBadOptionsAndSettingsWithAMessage) {
    fixtures::TempDir dir;
    // The misspelling is the point: the real setting is sessionIdleSeconds, and an unknown key
    // must be refused by name instead of being passed over.
    std::ofstream(dir / "typo.json") << R"({"sesionIdleSeconds": 60})";
    // Zero lies just below the lowest value allowed, 1.
    std::ofstream(dir / "range.json") << R"({"maxPlays": 0})";
    struct Case {
        std::vector<std::string> args;
        // Part of the expected message; it is searched for in the whole output, so the wording
        // around it may change.
        std::string says;
    };
    // Most cases fail while options or settings are read. The last has valid options and fails
    // only when the database is opened, yet must end with the same exit code 2.
    const std::vector<Case> cases = {
        {{"--listen", "127.0.0.1"}, "--listen takes HOST:PORT"},
        {{"--listen", "127.0.0.1:99999"}, "port must be from 0 to 65535"},
        {{"--api-key", "justakey"}, "--api-key takes KEY:SECRET"},
        {{"--graph-url", "ftp://graph"}, "--graph-url takes"},
        {{"--clock-offset", "soon"}, "--clock-offset takes a whole number"},
        {{"--settings", (dir / "typo.json").string()}, "sesionIdleSeconds is not a setting"},
        {{"--settings", (dir / "range.json").string()}, "maxPlays must be from 1"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--db", "postgresql://nobody@127.0.0.1:1/none", "--listen", "127.0.0.1:0"}, "cannot connect to PostgreSQL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        auto [code, err] = runToEnd(c.args);
        EXPECT_EQ(code, 2);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(ServerCommandLine, HelpNamesEveryOptionAndTheSettingsPrintAsJson) {
    auto [code, help] = runToEnd({"--help"});
    EXPECT_EQ(code, 0);
    for (const char* option : {"--listen HOST:PORT", "--db FILE", "--db postgresql://", "--api-key KEY:SECRET",
                               "--graph-url URL", "--settings FILE", "--clock-offset SECONDS", "--clock-file FILE",
                               "--print-settings", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    auto [printed, settings] = runToEnd({"--print-settings"});
    EXPECT_EQ(printed, 0);
    // Without exceptions, malformed text gives a discarded value, which is not an object, so the
    // next check fails and prints the output. Any extra line around the JSON would fail in the
    // same way.
    Json json = Json::parse(settings, nullptr, false);
    ASSERT_TRUE(json.is_object()) << settings;
    EXPECT_EQ(json["gameSettings"]["roundLengthMS"], 90000);
    EXPECT_EQ(json["rewards"]["connectCoins"], 100);
    EXPECT_EQ(json["sessionIdleSeconds"], 3600);
}

TEST(ServerCommandLine, TheSchemaIsMigratedOnceAndANewerOneIsRefused) {
    TestServer server;
    // Comparing the whole result asks for exactly one row as well as for version 2.
    EXPECT_EQ(server.db.query("SELECT version FROM schema_version"), (std::vector<std::vector<std::string>>{{"2"}}));
    server.restart();  // an existing database of this version opens as it is
    // Still one row, so opening the database again did not record the migration a second time.
    EXPECT_EQ(server.db.query("SELECT COUNT(*) FROM schema_version"), (std::vector<std::vector<std::string>>{{"1"}}));
    // The server is stopped before the table is changed, so that the next process is the first to
    // meet version 99.
    server.process().stop(SIGTERM);
    server.db.query("UPDATE schema_version SET version = 99");
    // Run directly and not through restart(), because this start is expected to end by itself with
    // an error.
    auto [code, err] = runToEnd({"--listen", "127.0.0.1:0", "--db", server.db.target()});
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("schema (version 99) is newer than this server (version 2)"), std::string::npos) << err;
}

TEST(ServerCommandLine, ASlowClientIsCutAfterTheReadTimeOut) {
    TestServer server({.settings = {{"readTimeoutSeconds", 1}}});
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Stops after a header without the blank line that ends the headers, so the request stays
    // unfinished and the server has to wait for more.
    const std::string partial = "POST " + TestServer::path("getServerTime") + " HTTP/1.1\r\nHost: x\r\n";
    ASSERT_EQ(send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
    // The server closes the connection (the read ends) instead of waiting for ever; the
    // socket's own time-out only bounds the test.
    timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto started = std::chrono::steady_clock::now();
    char buffer[512];
    ssize_t n;
    // Reads past anything the server may send before it closes. The loop ends with 0 on an orderly
    // close and with -1 on an error or when the socket's own 30 seconds run out.
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    close(fd);
    // Only 0 means that the server closed the connection; the test's own time-out would leave -1.
    EXPECT_EQ(n, 0);
    // Leaves a slow machine plenty of room beyond the 1 second set above, yet stays under the
    // socket's 30.
    EXPECT_LT(waited, std::chrono::seconds(20));
    // And it still serves others.
    EXPECT_EQ(server.call("getServerTime").code(), 1);
}

}  // namespace
}  // namespace server_test
