// Fuzz target of the backend's answers: the input is the body of an answer (to
// syncUserNoScores and to getHighScoresWithTimeNoNewScore), and also the words of a transport
// failure. The request's completion
// handling turns either into exactly one result for the caller (an error result for a
// failure or a body that is not JSON), takes a session token only from an answer, signals a
// lost network only for an error result while the network check fails, and never logs a key
// or a token. The result then goes where the game sends it: PlayerDetails::setFromResponse
// (and from there GameDetails::setFromResponse), GameDetails on its own, and the weekly table
// (HighScoreDetails::setFromResponse); after each the profile saves, reads back, and is played
// with as a screen would.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/clock.hpp"
#include "engine/core/events.hpp"
#include "engine/core/random.hpp"
#include "engine/core/timers.hpp"
#include "engine/net/http.hpp"
#include "engine/net/probe.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/KsApiOperation.hpp"
#include "game/scripts/networkConnection.hpp"
#include "game/scripts/utcTime.hpp"
#include "tools/fuzz/fuzz_profile.hpp"

namespace {

constexpr const char* kApiKey = "q8m2x7c4v9b1n6z3l5k0j8h2g4f6d1s7";
constexpr const char* kSecretKey = "w4r7t1y9";
constexpr const char* kSessionToken = "fuzz-session-5b1e9c";

// A TCP socket of our own on 127.0.0.1, held for the whole run so that no other program can
// take its port: listening, the network check finds the backend's host; bound but not
// listening, every connection to it is refused.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            (listening && ::listen(fd_, 64) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            engine::log("fuzz: cannot hold a loopback port");
            std::abort();
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPort() { ::close(fd_); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int port() const { return port_; }
    /// Closes the connections the network checks left behind, so the queue never fills.
    void hangUp() const {
        for (int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); c >= 0;
             c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) {
            ::close(c);
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The backend client of one network state. Its requests never reach the wire: the answer is
// handed to the operation's completion directly.
struct Client {
    explicit Client(bool up)
        : networkUp(up),
          port(up),
          network(probes, "127.0.0.1", port.port()),
          api(http, timers, events, random, network, backend(), /*removeKumulos=*/false) {
        lostNetwork = events.on("lostNetwork", [this](const engine::Event&) { ++lostNetworkCount; });
    }
    game::BuildSettings::Backend backend() const {
        return {.scheme = "http", .host = "127.0.0.1", .port = port.port(), .apiKey = kApiKey,
                .secretKey = kSecretKey};
    }

    bool networkUp;
    LoopbackPort port;
    engine::Http http;
    engine::VirtualClock clock;
    engine::Timers timers{clock.millis()};
    engine::Events events;
    engine::Random random;
    engine::Probes probes{clock};
    game::NetworkConnection network;
    game::KumulosApi api;
    int lostNetworkCount = 0;
    engine::Subscription lostNetwork;
};

struct World {
    Client networkDown{false};
    Client networkUp{true};
    fuzz::Documents docs;
};

bool loggedASecret(const engine::LogCapture& log) {
    return log.contains(kApiKey) || log.contains(kSecretKey) || log.contains(kSessionToken);
}

// Hands `body` to a syncUserNoScores request as its answer (or as the transport's words when
// `transportFails`) and answers what its caller received.
game::KsResult complete(fuzz::Run& run, Client& client, std::string_view body, bool transportFails) {
    client.api.SetSessionToken(kSessionToken);
    const int lostBefore = client.lostNetworkCount;
    game::KsApiOperation operation(client.api, kSessionToken, kApiKey, kSecretKey, "syncUserNoScores", {},
                                   client.backend());
    int calls = 0;
    game::KsResult result;
    operation.executeWWWRequest([&](const game::KsResult& r) {
        ++calls;
        result = r;
    });
    engine::HttpResponse response;
    if (transportFails) {
        response.isError = true;
        response.errorMessage = std::string(body);
    } else {
        response.status = 200;
        response.body = std::string(body);
    }
    // The answer arrives here instead of from the wire; the transfer that was started is
    // dropped before it ever runs.
    operation.complete(&response);
    // An error result waits for the network check, which a loopback port answers at once.
    for (int i = 0; i < 400 && calls == 0 && client.probes.busy(); ++i) client.probes.wait(5);
    operation.cancel();
    client.port.hangUp();

    run.check(calls == 1, "the caller is answered exactly once");
    const bool error = game::isKsError(result);
    if (transportFails) {
        run.check(error, "a transport failure is an error result");
        run.check(client.api.sessionToken() == kSessionToken, "a transport failure keeps the session token");
    }
    if (!transportFails && !engine::parseJson(body)) {
        run.check(error, "a body that is not JSON is an error result");
    }
    run.check(client.lostNetworkCount - lostBefore == (error && !client.networkUp ? 1 : 0),
              "a lost network is signalled once for an error result while the network check fails");
    run.check(!loggedASecret(run.log()), "no key or token is logged");
    return result;
}

bool sameTuning(const game::GameDetails& a, const game::GameDetails& b) {
    return a.timeBonusPerSecond == b.timeBonusPerSecond && a.completedRowBonus == b.completedRowBonus &&
           a.completedCardBonus == b.completedCardBonus && a.roundLengthMS == b.roundLengthMS &&
           a.roundLengthExtraMS == b.roundLengthExtraMS && a.bonusDurationMS == b.bonusDurationMS &&
           a.bonusDurationExtraMS == b.bonusDurationExtraMS && a.incorrectClockPenalty == b.incorrectClockPenalty;
}

void syncProfile(fuzz::Run& run, fuzz::Documents& docs, const engine::Json& answer) {
    docs.clear();
    game::GameDetails tuning;
    const game::PlayerDetails before(docs.services(tuning), {}, {});
    game::PlayerDetails profile(docs.services(tuning), {}, {});
    if (!profile.setFromResponse(answer)) {
        run.check(profile.saveRecord() == before.saveRecord(), "an answer without a user record changes nothing");
        run.check(sameTuning(tuning, game::GameDetails{}), "an answer without a user record keeps the tuning");
        return;
    }
    run.check(profile.numCoins >= 0 && profile.numPlays >= 0 && profile.totalPlays >= 0,
              "synced counts are never negative");
    run.check(profile.maxPlays > 0 && profile.playSpawnTime > 0, "plays come back from a positive stock and period");
    run.check(profile.usingFacebook, "a synced profile is connected");
    run.check(docs.encrypter.openAndDecrypt(game::PlayerDetails::kSaveFile) == profile.saveRecord(),
              "the synced profile is saved");
    run.check(tuning.incorrectClockPenalty == game::GameDetails{}.incorrectClockPenalty,
              "the clock penalty is never the backend's");
    fuzz::playWith(run, profile);
}

void tune(fuzz::Run& run, const engine::Json& answer) {
    game::GameDetails tuning;
    tuning.setFromResponse(answer);
    const bool usable = answer.is_array() && !answer.empty() && answer.front().is_object();
    if (!usable) run.check(sameTuning(tuning, game::GameDetails{}), "settings that are not a list of records change nothing");
    run.check(tuning.incorrectClockPenalty == game::GameDetails{}.incorrectClockPenalty,
              "the clock penalty is never the backend's");
    run.check(tuning.roundLengthMS >= game::GameDetails::kShortestRoundMS &&
                  tuning.roundLengthExtraMS >= game::GameDetails::kShortestRoundMS &&
                  tuning.roundLengthMS <= game::GameDetails::kLongestRoundMS &&
                  tuning.roundLengthExtraMS <= game::GameDetails::kLongestRoundMS,
              "a round always lasts long enough to be played");
    run.check(tuning.bonusDurationMS >= game::GameDetails::kShortestWindowMS &&
                  tuning.bonusDurationExtraMS >= game::GameDetails::kShortestWindowMS &&
                  tuning.bonusDurationMS <= game::GameDetails::kLongestWindowMS &&
                  tuning.bonusDurationExtraMS <= game::GameDetails::kLongestWindowMS,
              "a scoring window is never empty nor endless");
    run.check(tuning.timeBonusPerSecond >= 0 && tuning.completedRowBonus >= 0 && tuning.completedCardBonus >= 0,
              "bonuses are never negative");
}

void rankWeek(fuzz::Run& run, World& world, const game::KsResult& result) {
    world.docs.clear();
    game::GameDetails tuning;
    game::PlayerDetails profile(world.docs.services(tuning), {}, {});
    profile.fbuid = "100004567891234";
    profile.usingFacebook = true;
    game::HighScoreDetails table(world.networkDown.api, profile, [] { return fuzz::kNow; });
    table.setFromResponse(result);
    if (!result || !result->is_array()) {
        run.check(!profile.usingFacebook && !table.highScores(), "an answer without a table ends social-network mode");
    } else {
        run.check(table.highScores() == *result, "a list is the table");
    }
    // What the table and the final results read of it.
    if (const auto& scores = table.highScores()) {
        for (const engine::Json& record : *scores) {
            (void)game::HighScoreDetails::textIn(record, "first_name");
            (void)game::HighScoreDetails::numberIn(record, "highScore");
        }
    }
    (void)game::UtcTime::getWeekNumFromUtcTime(profile.highScoreTime);
    run.check(profile.saveLocally(), "a profile with the week's best saves");
    game::PlayerDetails again(world.docs.services(tuning), {}, {});
    again.loadLocally();
    run.check(!world.docs.has("1.bin.unreadable"), "a profile with the week's best reads back");
    fuzz::playWith(run, again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    fuzz::Run run;
    const std::string_view body = fuzz::textOf(data, size);

    for (Client* client : {&world.networkDown, &world.networkUp}) {
        (void)complete(run, *client, body, /*transportFails=*/true);
    }
    (void)complete(run, world.networkUp, body, /*transportFails=*/false);
    const game::KsResult result = complete(run, world.networkDown, body, /*transportFails=*/false);
    if (result && !game::isKsError(result)) {
        syncProfile(run, world.docs, *result);
        tune(run, *result);
    }
    rankWeek(run, world, result);
    return 0;
}
