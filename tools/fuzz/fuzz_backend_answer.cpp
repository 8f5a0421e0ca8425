// Fuzz target of the backend's answers: the input is the body of an answer to
// syncUserNoScores, and also the words of a transport failure. The request's completion
// handling turns either into exactly one result for the caller (an error result for a
// failure or a body that is not JSON), takes a session token only from an answer, signals a
// lost network only for an error result while the network check fails, and never logs a key
// or a token. The result then goes where the game sends it: PlayerDetails::setFromResponse
// (and from there GameDetails::setFromResponse), and GameDetails on its own, after which the
// profile is played with as a screen would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/http.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/KsApiOperation.hpp"
#include "tests/fixtures/backend_rig.hpp"
#include "tools/fuzz/fuzz_profile.hpp"

namespace {

using fixtures::BackendRig;

constexpr const char* kSessionToken = "fuzz-session-5b1e9c";

struct World {
    BackendRig networkDown{{.backendUp = false, .networkUp = false}};
    BackendRig networkUp{{.backendUp = false, .networkUp = true}};
    fuzz::Documents docs;
};

bool loggedASecret(const engine::LogCapture& log) {
    return log.contains(BackendRig::kApiKey) || log.contains(BackendRig::kSecretKey) ||
           log.contains(kSessionToken);
}

// Hands `body` to a syncUserNoScores request as its answer (or as the transport's words when
// `transportFails`) and answers what its caller received.
game::KsResult complete(fuzz::Run& run, BackendRig& rig, std::string_view body, bool transportFails) {
    rig.api.SetSessionToken(kSessionToken);
    const int lostBefore = rig.lostNetworkCount();
    game::KsApiOperation operation(rig.api, kSessionToken, BackendRig::kApiKey, BackendRig::kSecretKey,
                                   "syncUserNoScores", {}, rig.settings());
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
    operation.cancel();

    run.check(calls == 1, "the caller is answered exactly once");
    const bool error = game::isKsError(result);
    if (transportFails) {
        run.check(error, "a transport failure is an error result");
        run.check(rig.api.sessionToken() == kSessionToken, "a transport failure keeps the session token");
    }
    if (!transportFails && !engine::parseJson(body)) {
        run.check(error, "a body that is not JSON is an error result");
    }
    const bool networkUp = rig.network.port() == rig.stub.port();
    run.check(rig.lostNetworkCount() - lostBefore == (error && !networkUp ? 1 : 0),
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    fuzz::Run run;
    const std::string_view body = fuzz::textOf(data, size);

    for (BackendRig* rig : {&world.networkDown, &world.networkUp}) {
        (void)complete(run, *rig, body, /*transportFails=*/true);
    }
    (void)complete(run, world.networkUp, body, /*transportFails=*/false);
    const game::KsResult result = complete(run, world.networkDown, body, /*transportFails=*/false);
    if (result && !game::isKsError(result)) {
        syncProfile(run, world.docs, *result);
        tune(run, *result);
    }
    return 0;
}
