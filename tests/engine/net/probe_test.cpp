#include "engine/net/probe.hpp"

#include "tests/fixtures/raw_tcp_server.hpp"

#include <gtest/gtest.h>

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

TEST(TcpProbe, UnansweredConnectGivesUpAfterTheTimeOut) {
    // 192.0.2.0/24 is reserved for documentation: packets there go nowhere, so the connect
    // either hangs (and the time-out ends it) or fails at once on a machine without a route.
    EXPECT_FALSE(engine::tcpProbe("192.0.2.1", 80, 200));
}

}  // namespace
