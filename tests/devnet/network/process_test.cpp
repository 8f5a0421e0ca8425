// quillow-devnet as a program: its options, its world file, its log and its stop.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>

#include "tests/fixtures/devnet_process.hpp"
#include "tests/fixtures/temp_dir.hpp"

using fixtures::DevnetProcess;

TEST(DevnetProgram, HelpListsEveryOptionAndBadOptionsAreRefusedInOneLine) {
    const auto help = DevnetProcess::run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--world", "--settings", "--graph", "--push", "--store", "--web", "--clock-offset",
                               "--token-lifetime", "--long-token-lifetime", "/devnet/login"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--frobnicate", "1"}, "unknown option --frobnicate"},
        {{"--graph", "8086"}, "--graph must be HOST:PORT"},
        {{"--web", "127.0.0.1:70000"}, "--web must be HOST:PORT"},
        {{"--clock-offset", "soon"}, "--clock-offset must be a whole number"},
        {{"--token-lifetime", "0"}, "--token-lifetime must be a positive"},
        {{"--world"}, "--world needs a value"},
    };
    for (const auto& c : cases) {
        const auto r = DevnetProcess::run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

TEST(DevnetProgram, AWorldFileItCannotUseStopsItWithTheFileAndTheFault) {
    fixtures::TempDir dir("devnet-world");
    const std::string ok = R"({"id": "1", "first_name": "A", "last_name": "B", "colour": "lime"})";
    struct Case {
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {"not json", "not JSON"},
        {R"({"players": []})", "\"players\" must be a list"},
        {R"({"players": [{"first_name": "A"}]})", "players[0]: \"id\" is missing"},
        {R"({"players": [{"id": "12x", "first_name": "A"}]})", "\"id\" must be digits"},
        {"{\"players\": [" + ok + ", " + ok + "]}", "is there twice"},
        {R"({"players": [{"id": "1", "first_name": "A", "colour": "mauve"}]})", "\"colour\" must be"},
        {"{\"players\": [" + ok + "], \"friendships\": [[\"1\", \"2\"]]}", "friendships[0] must name two"},
    };
    for (const auto& c : cases) {
        const auto file = dir / "world.json";
        std::ofstream(file) << c.text;
        const auto r = DevnetProcess::run({"--world", file.string(), "--graph",
                                            "127.0.0.1:0", "--push", "127.0.0.1:0", "--store", "127.0.0.1:0", "--web",
                                            "127.0.0.1:0"});
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.output.find(file.string()), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST(DevnetProgram, APortTakenByAnotherProgramIsReportedInOneLine) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string taken = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    const auto r = DevnetProcess::run({"--graph", "127.0.0.1:0", "--push", taken, "--store",
                                        "127.0.0.1:0", "--web", "127.0.0.1:0"});
    close(fd);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("cannot listen on " + taken + " (push)"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

TEST(DevnetProgram, LogsOneLinePerRequestWithoutTokensAndStopsCleanlyOnSigterm) {
    DevnetProcess devnet;
    const std::string token = devnet.longLivedToken(DevnetProcess::kAda);
    httplib::Client graph(devnet.graph());
    ASSERT_EQ(graph.Get("/me?access_token=" + token)->status, 200);
    ASSERT_EQ(graph.Post("/me/scores", httplib::Params{{"score", "1200"}, {"access_token", token}})->status, 200);

    EXPECT_EQ(devnet.stop(), 0);
    const std::string log = devnet.log();
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_EQ(log.find(DevnetProcess::kAppSecret), std::string::npos);
    EXPECT_EQ(log.find("access_token="), std::string::npos);
    EXPECT_EQ(log.find("?"), std::string::npos);
    // The ready line; login, exchange, me, scores: one line each; then the stop.
    EXPECT_NE(log.find("web POST /devnet/login 200"), std::string::npos) << log;
    EXPECT_NE(log.find("graph GET /oauth/access_token 200"), std::string::npos) << log;
    EXPECT_NE(log.find("graph GET /me 200"), std::string::npos) << log;
    EXPECT_NE(log.find("graph POST /me/scores 200"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6) << log;
    EXPECT_NE(log.find("stopping"), std::string::npos);
}
