#include "engine/net/probe.hpp"

#include "tests/fixtures/raw_tcp_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

TEST(TcpProbe, OpenPortIsReachable) {
    fixtures::RawTcpServer server;
    EXPECT_TRUE(engine::tcpProbe("127.0.0.1", server.port(), 1000));
    EXPECT_TRUE(engine::tcpProbe("localhost", server.port(), 1000));
}

TEST(TcpProbe, ClosedPortAndBadInputAreUnreachable) {
    int closed = fixtures::closedLoopbackPort();
    EXPECT_FALSE(engine::tcpProbe("127.0.0.1", closed, 1000));
    EXPECT_FALSE(engine::tcpProbe("", 80, 100));
    EXPECT_FALSE(engine::tcpProbe("127.0.0.1", 0, 100));
    EXPECT_FALSE(engine::tcpProbe("127.0.0.1", 70000, 100));
    EXPECT_FALSE(engine::tcpProbe("no-such-host.invalid", 80, 100));
}

TEST(TcpProbe, TheClosedPortCannotBeTakenByAServerMeanwhile) {
    // Tests of refusal count on the port staying closed while other tests start servers.
    const int closed = fixtures::closedLoopbackPort();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // as the HTTP servers set it
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(closed));
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int error = errno;
    ::close(fd);
    EXPECT_NE(bound, 0);
    EXPECT_EQ(error, EADDRINUSE);
    EXPECT_FALSE(engine::tcpProbe("127.0.0.1", closed, 1000));
    EXPECT_EQ(fixtures::closedLoopbackPort(), closed);
}

TEST(TcpProbe, UnansweredConnectGivesUpAfterTheTimeOut) {
    // 192.0.2.0/24 is reserved for documentation: packets there go nowhere, so the connect
    // either hangs (and the time-out ends it) or fails at once on a machine without a route.
    EXPECT_FALSE(engine::tcpProbe("192.0.2.1", 80, 200));
}

}  // namespace
