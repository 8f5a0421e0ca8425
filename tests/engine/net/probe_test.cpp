// The network check that never blocks: answers on a later poll, bounded lookup and connect
// time on the check's clock, dropped unanswered when its holder lets go.
#include "engine/net/probe.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/core/clock.hpp"
#include "tests/fixtures/raw_tcp_server.hpp"
#include "tests/fixtures/silent_port.hpp"

using engine::PendingProbe;
using engine::Probes;

namespace {

// One check and what it answered.
struct Asked {
    std::optional<bool> answer;
    int calls = 0;
    PendingProbe handle;
    Asked(Probes& probes, const std::string& host, int port, int timeoutMs = 1000)
        : handle(probes.start(host, port, timeoutMs, [this](bool up) {
              answer = up;
              ++calls;
          })) {}
};

// Polls (waiting on the sockets a few milliseconds at a time, bounded) until `a` is answered.
bool pumpUntilAnswered(Probes& probes, const Asked& a) {
    for (int i = 0; i < 400 && !a.answer; ++i) probes.wait(5);
    return a.answer.has_value();
}

// A name lookup that hangs until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// Resolves every name to 127.0.0.1 once `gate` opens; the lookup's thread keeps the gate.
Probes::Resolver hangingResolver(std::shared_ptr<Gate> gate) {
    return [gate](const std::string&, int port) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return Probes::systemResolver("127.0.0.1", port);
    };
}

}  // namespace

TEST(Probes, AnOpenPortIsReachableAndTheAnswerComesOnALaterPoll) {
    fixtures::RawTcpServer server;
    engine::VirtualClock clock;
    Probes probes(clock);
    Asked byAddress(probes, "127.0.0.1", server.port());
    Asked byName(probes, "localhost", server.port());
    EXPECT_FALSE(byAddress.answer);  // never from inside start()
    probes.poll();                   // begins them: answers come later
    EXPECT_FALSE(byAddress.answer);
    EXPECT_FALSE(byName.answer);
    ASSERT_TRUE(pumpUntilAnswered(probes, byAddress));
    ASSERT_TRUE(pumpUntilAnswered(probes, byName));
    EXPECT_TRUE(*byAddress.answer);
    EXPECT_TRUE(*byName.answer);
    EXPECT_EQ(byAddress.calls, 1);
    EXPECT_FALSE(byAddress.handle.pending());
    EXPECT_FALSE(probes.busy());
}

TEST(Probes, WhatCannotBeReachedAnswersNoWithoutTheClockMoving) {
    const int closed = fixtures::closedLoopbackPort();
    const struct {
        const char* name;
        std::string host;
        int port;
    } cases[] = {
        {"refused", "127.0.0.1", closed},
        {"no host", "", 80},
        {"port 0", "127.0.0.1", 0},
        {"port out of range", "127.0.0.1", 70000},
        {"a name with no address", "no-such-host.invalid", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::VirtualClock clock;
        Probes probes(clock);
        Asked a(probes, c.host, c.port);
        probes.poll();
        EXPECT_FALSE(a.answer);
        ASSERT_TRUE(pumpUntilAnswered(probes, a));
        EXPECT_FALSE(*a.answer);
        EXPECT_EQ(clock.millis(), 0);
    }
}

TEST(Probes, AHostThatNeverAnswersIsGivenUpAtTheTimeOut) {
    fixtures::SilentPort silent;
    engine::VirtualClock clock;
    Probes probes(clock);
    Asked a(probes, "127.0.0.1", silent.port(), 1500);
    for (int i = 0; i < 5; ++i) probes.wait(2);  // the connection attempt hangs
    EXPECT_FALSE(a.answer);
    clock.advance(1499);
    probes.poll();
    EXPECT_FALSE(a.answer);
    EXPECT_TRUE(a.handle.pending());
    clock.advance(1);
    probes.poll();
    ASSERT_TRUE(a.answer);
    EXPECT_FALSE(*a.answer);
    EXPECT_FALSE(probes.busy());
}

TEST(Probes, ANameLookupThatHangsCountsAgainstTheTimeOutAndHoldsNothingUp) {
    fixtures::RawTcpServer server;
    auto gate = std::make_shared<Gate>();
    engine::VirtualClock clock;
    {
        Probes probes(clock, hangingResolver(gate));
        Asked a(probes, "backend.example", server.port(), 1500);
        probes.poll();
        clock.advance(1500);
        probes.poll();
        ASSERT_TRUE(a.answer);
        EXPECT_FALSE(*a.answer);

        // The lookup ends later for a check that is over: nobody hears of it.
        Asked b(probes, "backend.example", server.port(), 1500);
        probes.poll();
        gate->release();
        ASSERT_TRUE(pumpUntilAnswered(probes, b));
        EXPECT_TRUE(*b.answer);
        EXPECT_EQ(a.calls, 1);
    }
}

TEST(Probes, ACheckLetGoIsNeverAnsweredAndReleasesItsCallback) {
    fixtures::RawTcpServer server;
    engine::VirtualClock clock;
    Probes probes(clock);
    auto held = std::make_shared<int>(0);
    int calls = 0;
    PendingProbe dropped = probes.start("127.0.0.1", server.port(), 1000, [held, &calls](bool) { ++calls; });
    PendingProbe kept = probes.start("127.0.0.1", server.port(), 1000, [&calls](bool) { calls += 10; });
    probes.poll();
    dropped.reset();
    EXPECT_EQ(held.use_count(), 1);
    for (int i = 0; i < 400 && calls == 0; ++i) probes.wait(5);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(dropped.pending());

    // Moved, a check stays one; the moved-from handle holds nothing.
    PendingProbe first = probes.start("127.0.0.1", server.port(), 1000, [&calls](bool) { calls += 100; });
    PendingProbe second = std::move(first);
    EXPECT_FALSE(first.pending());
    EXPECT_TRUE(second.pending());
    second = PendingProbe();  // assigning over it lets it go
    for (int i = 0; i < 20; ++i) probes.wait(1);
    EXPECT_EQ(calls, 10);
}

TEST(Probes, ChecksOutliveNothing) {
    fixtures::RawTcpServer server;
    engine::VirtualClock clock;
    int calls = 0;
    PendingProbe outlasting;
    {
        Probes probes(clock);
        outlasting = probes.start("127.0.0.1", server.port(), 1000, [&calls](bool) { ++calls; });
        probes.poll();
    }
    EXPECT_FALSE(outlasting.pending());
    outlasting.reset();  // safe after the probes went
    EXPECT_EQ(calls, 0);
}

TEST(Probes, ACheckAskedForByAnAnswerBeginsWithTheNextPoll) {
    fixtures::RawTcpServer server;
    engine::VirtualClock clock;
    Probes probes(clock);
    std::vector<bool> answers;
    PendingProbe second;
    PendingProbe first = probes.start("127.0.0.1", server.port(), 1000, [&](bool up) {
        answers.push_back(up);
        second = probes.start("127.0.0.1", fixtures::closedLoopbackPort(), 1000,
                              [&](bool again) { answers.push_back(again); });
    });
    for (int i = 0; i < 400 && answers.size() < 2; ++i) probes.wait(5);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}
