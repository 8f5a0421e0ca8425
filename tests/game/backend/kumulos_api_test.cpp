// The backend client against a loopback stand-in of the backend: what goes on the wire, what
// the callers get back, the session token, the lost-network signal and the editions that run
// without the backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/system/md5.hpp"
#include "tests/fixtures/backend_rig.hpp"
#include "tests/fixtures/pump_http.hpp"

namespace {

using fixtures::BackendAnswer;
using fixtures::BackendRequest;
using fixtures::BackendRig;
using fixtures::BackendRigOptions;
using game::KsResult;
using game::KumulosApi;

// Drives KumulosApi through HTTP exchanges with the rig's stub and compares both ends: the form
// the stub received and the KsResult the callback got. Most tests queue an answer with onNext,
// make a call through exchange, which pumps until the callback has run, and then look at the
// request, the session token, the log or the lost-network count. Tests about overlapping requests,
// refused connections, local answers or a destroyed client call the API directly. The names here
// are the fixed head of each form in wire order; the session token, when one is held, and then the
// params follow them.
const std::vector<std::string> kFixedFields = {"hashedKey", "salt", "deviceType",
                                               "bindingVersion"};

// Sends one call and waits until the stub has it and the callback has run.
struct Exchange {
    // Stays empty when the stub recorded nothing new during the call, so tests check it before
    // relying on the fields.
    std::optional<BackendRequest> request;
    bool called = false;
    KsResult result;
};

// The request count is taken before the call, so an earlier request is never passed off as this
// one's. The callback writes into the local result by reference, which is why the function pumps
// until it has run. Use it for one call at a time: it picks the latest request the stub recorded.
Exchange exchange(BackendRig& rig, const std::function<void(KumulosApi&, game::KsCallback)>& call) {
    Exchange out;
    std::size_t before = rig.stub.requestCount();
    call(rig.api, [&out](const KsResult& result) {
        out.called = true;
        out.result = result;
    });
    EXPECT_TRUE(rig.pumpUntil([&] { return out.called; }));
    auto requests = rig.stub.requests();
    if (requests.size() > before) out.request = requests.back();
    return out;
}

// One API call with sample arguments and the params it must put on the wire. Values are expected
// as text: the number 10 as "10", the boolean false as "false".
struct MethodCase {
    std::string name;
    std::function<void(KumulosApi&, game::KsCallback)> call;
    std::vector<std::pair<std::string, std::string>> params;  // in the order sent
};

// A row's name is also the last part of the expected URL path, so it has to match the wire
// spelling of the method exactly.
std::vector<MethodCase> methodCases() {
    using Cb = game::KsCallback;
    // Adapts a method that takes nothing but a callback. The inner lambda copies the member
    // pointer, so it stays valid after this function has returned.
    auto plain = [](void (KumulosApi::*method)(Cb)) {
        return [method](KumulosApi& api, Cb cb) { (api.*method)(std::move(cb)); };
    };
    return {
        {"checkSessionValid",
         [](KumulosApi& api, Cb cb) { api.checkSessionValid(std::move(cb), "EAAGtoken123"); },
         {{"accessToken", "EAAGtoken123"}}},
        {"gameFinished", [](KumulosApi& api, Cb cb) { api.gameFinished(std::move(cb), 10); },
         {{"coinReward", "10"}}},
        {"getAdProviders", plain(&KumulosApi::getAdProviders), {}},
        {"getChineseStoreLink", plain(&KumulosApi::getChineseStoreLink), {}},
        {"getHighScoresWithTimeNoNewScore",
         [](KumulosApi& api, Cb cb) { api.getHighScoresWithTimeNoNewScore(std::move(cb), 683); },
         {{"weekNumber", "683"}}},
        {"getServerTime", plain(&KumulosApi::getServerTime), {}},
        {"installApp", plain(&KumulosApi::installApp), {}},
        {"installAppForCoins", plain(&KumulosApi::installAppForCoins), {}},
        {"invitedFriend", plain(&KumulosApi::invitedFriend), {}},
        {"invitedFriendForCoins", plain(&KumulosApi::invitedFriendForCoins), {}},
        {"likedGameForCoins", plain(&KumulosApi::likedGameForCoins), {}},
        {"likedUsForCoins", plain(&KumulosApi::likedUsForCoins), {}},
        {"playedGameWithCoins",
         [](KumulosApi& api, Cb cb) { api.playedGameWithCoins(std::move(cb), 1, 30); },
         {{"freePlay", "1"}, {"coinsSpent", "30"}}},
        {"ratedApp", plain(&KumulosApi::ratedApp), {}},
        {"ratedAppForCoins", plain(&KumulosApi::ratedAppForCoins), {}},
        {"saveScoreWithTime",
         [](KumulosApi& api, Cb cb) { api.saveScoreWithTime(std::move(cb), 123456, 1767787200); },
         {{"highScore", "123456"}, {"highScoreTime", "1767787200"}}},
        {"syncUserNoScores",
         [](KumulosApi& api, Cb cb) {
             // The values mix true and false, so a swapped pair of flags such as infinitePlays and
             // adsRemoved would show up in the expected list.
             api.syncUserNoScores(std::move(cb), {.accessToken = "EAAGlong",
                                                  .numCoins = 140,
                                                  .numPlays = 5,
                                                  .playTimestamp = 1767780000,
                                                  .highScore = 0,
                                                  .highScoreTime = 0,
                                                  .infinitePlays = false,
                                                  .adsRemoved = true,
                                                  .hasRated = false,
                                                  .hasUserID = true});
         },
         {{"accessToken", "EAAGlong"},
          {"numCoins", "140"},
          {"numPlays", "5"},
          {"playTimestamp", "1767780000"},
          {"highScore", "0"},
          {"highScoreTime", "0"},
          {"infinitePlays", "false"},
          {"adsRemoved", "true"},
          {"hasRated", "false"},
          {"hasUserID", "true"}}},
    };
}

// The rows share one client and the expected names hold no sessionToken, so this test depends on
// the stub's default answers handing none out.
TEST(KumulosApiWire, EveryMethodPostsTheSignedFormInOrder) {
    BackendRig rig;
    for (const MethodCase& c : methodCases()) {
        SCOPED_TRACE(c.name);
        Exchange ex = exchange(rig, c.call);
        ASSERT_TRUE(ex.request);
        const BackendRequest& r = *ex.request;

        EXPECT_EQ(r.httpMethod, "POST");
        // The method is named by the path and not by a form field: getServerTime posts to a path
        // ending in /getServerTime.json.
        EXPECT_EQ(r.path, std::string("/b2.2/") + BackendRig::kApiKey + "/" + c.name + ".json");
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));

        std::vector<std::string> expectedNames = kFixedFields;
        // gameFinished, for example, must give the four fixed names followed by
        // params[coinReward]. Comparing the whole list catches a missing, extra or reordered field
        // at once.
        for (const auto& [name, value] : c.params) expectedNames.push_back("params[" + name + "]");
        EXPECT_EQ(r.fieldNames(), expectedNames);
        for (const auto& [name, value] : c.params) EXPECT_EQ(r.param(name), value) << name;

        EXPECT_EQ(r.field("deviceType"), "7");
        EXPECT_EQ(r.field("bindingVersion"), "0.1");
        // A missing salt turns into 0, which the range check below rejects; without the default
        // there would be no text to convert.
        int salt = std::stoi(r.field("salt").value_or("0"));
        EXPECT_GE(salt, 1);
        EXPECT_LE(salt, 9999999);
        // Converting the number back must give the same text, which rules out leading zeros and
        // trailing characters. That matters because the hash is taken over the text.
        EXPECT_EQ(r.field("salt"), std::to_string(salt));  // plain decimal
        // The hash covers the secret with the salt's digits appended: for salt 42, the MD5 of the
        // secret followed by 42. The salt travels in the form so the receiver can repeat the sum,
        // while the secret itself must not appear in the body.
        EXPECT_EQ(r.field("hashedKey"), engine::md5Hex(BackendRig::kSecretKey + std::to_string(salt)));
        EXPECT_TRUE(r.signedWith(BackendRig::kSecretKey));
        EXPECT_EQ(r.body.find(BackendRig::kSecretKey), std::string::npos);
    }
}

TEST(KumulosApiWire, EachRequestDrawsItsOwnSalt) {
    BackendRig rig;
    for (int i = 0; i < 6; ++i) exchange(rig, [](KumulosApi& api, game::KsCallback cb) { api.getServerTime(std::move(cb)); });
    // Sets drop duplicates, so six requests leave six entries only if no salt repeats; one repeat
    // would leave five. Requests without the field would all collapse into a single empty entry
    // and fail the same way.
    std::set<std::string> salts, hashes;
    for (const BackendRequest& r : rig.stub.requests()) {
        EXPECT_TRUE(r.signedWith(BackendRig::kSecretKey));
        salts.insert(r.field("salt").value_or(""));
        hashes.insert(r.field("hashedKey").value_or(""));
    }
    EXPECT_EQ(salts.size(), 6u);
    EXPECT_EQ(hashes.size(), 6u);
}

// The calls build on each other and must stay in this order. A token from an answer shows on the
// client at once, but on the wire only with the following request.
TEST(KumulosApiWire, SessionTokenFollowsTheAnswersThatCarryOne) {
    BackendRig rig;
    auto serverTime = [](KumulosApi& api, game::KsCallback cb) { api.getServerTime(std::move(cb)); };
    auto finished = [](KumulosApi& api, game::KsCallback cb) { api.gameFinished(std::move(cb), 2); };

    // No token yet: no field. The answer hands one out.
    rig.stub.onNext("getServerTime", BackendAnswer::payload(1767787200, "sess-1"));
    Exchange first = exchange(rig, serverTime);
    EXPECT_EQ(first.request->fieldNames(), kFixedFields);
    EXPECT_EQ(rig.api.sessionToken(), "sess-1");

    // The token rides right after bindingVersion; an answer with a null token keeps it.
    rig.stub.onNext("gameFinished", BackendAnswer::raw(R"({"payload":true,"sessionToken":null})"));
    Exchange second = exchange(rig, finished);
    EXPECT_EQ(second.request->fieldNames(),
              (std::vector<std::string>{"hashedKey", "salt", "deviceType", "bindingVersion",
                                        "sessionToken", "params[coinReward]"}));
    EXPECT_EQ(second.request->field("sessionToken"), "sess-1");
    EXPECT_EQ(rig.api.sessionToken(), "sess-1");

    // A token with form characters stays one value on the wire; an empty token clears it.
    rig.stub.onNext("getServerTime", BackendAnswer::withoutPayload("a&b=c d+%"));
    // This request still carries sess-1. The awkward token arrives with its answer, so the fourth
    // call is the first to send it.
    exchange(rig, serverTime);
    rig.stub.onNext("getServerTime", BackendAnswer::withoutPayload(""));
    Exchange fourth = exchange(rig, serverTime);
    EXPECT_EQ(fourth.request->field("sessionToken"), "a&b=c d+%");
    // Five is the four fixed fields plus one sessionToken; an unescaped & would have cut the token
    // in two and raised the count.
    EXPECT_EQ(fourth.request->fieldNames().size(), 5u);
    EXPECT_EQ(rig.api.sessionToken(), "");
    // Once the token is cleared, the field is left out of the form altogether.
    Exchange fifth = exchange(rig, serverTime);
    EXPECT_EQ(fifth.request->fieldNames(), kFixedFields);
}

TEST(KumulosApiWire, ValuesAreEncodedSoTheyCannotAddFields) {
    BackendRig rig;
    // Each special character would do harm if sent raw: & and = would open a params[numCoins]
    // field, + would read as a space and %41 as the letter A. Getting the identical string back
    // shows that it was escaped exactly once.
    const std::string hostile = "tok&params[numCoins]=99999&x=1 2+3%41";
    Exchange ex = exchange(rig, [&](KumulosApi& api, game::KsCallback cb) {
        api.checkSessionValid(std::move(cb), hostile);
    });
    ASSERT_TRUE(ex.request);
    EXPECT_EQ(ex.request->param("accessToken"), hostile);
    // The one field beyond the fixed ones is params[accessToken].
    EXPECT_EQ(ex.request->fieldNames().size(), kFixedFields.size() + 1);
    EXPECT_FALSE(ex.request->param("numCoins"));
    // The game's ordinary values look the same encoded or not.
    EXPECT_NE(ex.request->body.find("&deviceType=7&bindingVersion=0.1&"), std::string::npos);
}

// A scripted answer with the two things it may change: the result given to the callback and the
// token held afterwards.
struct AnswerCase {
    std::string name;
    BackendAnswer answer;
    // An empty result stands for an answer that parsed but brought no payload to pass on; error
    // results are distinct values that carry a message.
    KsResult expected;
    std::string tokenAfter;
};

TEST(KumulosApiResults, AnswersBecomeTheCallersResult) {
    const engine::Json records = engine::Json::array(
        {{{"fbuid", "1001"}, {"first_name", "Ada"}, {"highScore", "5200"}}});
    // Payloads are handed on unchanged, whatever their JSON type. Text that does not parse becomes
    // a decode error with the received text appended, and the 400 row ends that way too, not as a
    // failed request. A backend failure code gives the caller an empty result, not an error.
    const std::vector<AnswerCase> cases = {
        {"list payload", BackendAnswer::payload(records), records, "old"},
        {"number payload", BackendAnswer::payload(1767787200), engine::Json(1767787200), "old"},
        {"boolean payload", BackendAnswer::payload(true), engine::Json(true), "old"},
        {"token without payload", BackendAnswer::withoutPayload("fresh"), std::nullopt, "fresh"},
        {"backend failure code", BackendAnswer::failure(32, "Invalid session"), std::nullopt,
         "old"},
        {"not json", BackendAnswer::raw("<html>Gateway</html>"),
         game::ksErrorResult("json decode error: <html>Gateway</html>"), "old"},
        {"empty body", BackendAnswer::raw(""), game::ksErrorResult("json decode error: "), "old"},
        {"status 400", BackendAnswer::httpStatus(400, "Bad Request"),
         game::ksErrorResult("json decode error: Bad Request"), "old"},
        {"json that is no object", BackendAnswer::raw("[1,2]"), std::nullopt, "old"},
    };
    BackendRig rig;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row because the client is shared; otherwise the token "fresh" from the
        // fourth row would carry over into the rows after it.
        rig.api.SetSessionToken("old");
        rig.stub.onNext("getHighScoresWithTimeNoNewScore", c.answer);
        engine::LogCapture log;
        Exchange ex = exchange(rig, [](KumulosApi& api, game::KsCallback cb) {
            api.getHighScoresWithTimeNoNewScore(std::move(cb), 0);
        });
        EXPECT_TRUE(ex.called);
        EXPECT_EQ(ex.result, c.expected);
        EXPECT_EQ(rig.api.sessionToken(), c.tokenAfter);
        // Decode errors reach the caller through the result alone; this log prefix belongs to
        // requests that failed in transport or went past the size limit.
        EXPECT_EQ(log.count("Kumulos Error: "), 0);
    }
    // The network stayed up, so no error above means a lost network.
    EXPECT_EQ(rig.lostNetworkCount(), 0);
}

// A backend answer is taken up to its limit: at the limit it is the caller's result, one byte
// more is a failed request (the network check then finds the network up).
TEST(KumulosApiResults, AnAnswerPastItsLimitIsAFailedRequest) {
    BackendRig rig;
    for (size_t extra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(extra);
        std::string body = R"({"responseCode":1,"responseMessage":"Success","payload":true})";
        // JSON allows trailing whitespace, so the spaces change the size but not the meaning. The
        // size is read before the append, which makes the total exactly kMaxAnswerBytes plus
        // extra.
        body += std::string(game::KsApiOperation::kMaxAnswerBytes - body.size() + extra, ' ');
        rig.stub.onNext("ratedApp", BackendAnswer::raw(body));
        engine::LogCapture log;
        Exchange ex = exchange(rig, [](KumulosApi& api, game::KsCallback cb) { api.ratedApp(std::move(cb)); });
        ASSERT_TRUE(ex.called);
        // Dropping the surplus space would still leave valid JSON, so an error here proves that an
        // oversized answer is refused and not truncated.
        EXPECT_EQ(game::isKsError(ex.result), extra == 1);
        if (!extra) {
            EXPECT_EQ(ex.result, engine::Json(true));
        }
        EXPECT_EQ(log.count("Kumulos Error: ksApiOperation error"), extra ? 1 : 0);
    }
    EXPECT_EQ(rig.lostNetworkCount(), 0);
}

// The backend is down in each case and only the outcome of the network check varies. The
// lostNetwork number is the expected count of signals, 0 or 1, and also serves as a condition
// below.
struct TransportCase {
    std::string name;
    bool networkUp;
    int lostNetwork;
};

// A refused connection alone does not mean the network is gone. The client then runs a separate
// check, and the signal goes out only if that fails as well; the caller gets the same error in
// both cases.
TEST(KumulosApiResults, RefusedConnectionSignalsLostNetworkOnlyWhenTheCheckFailsToo) {
    const std::vector<TransportCase> cases = {
        {"backend down, network up", true, 0},
        {"backend and network down", false, 1},
    };
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(c.name);
        BackendRig rig({.backendUp = false, .networkUp = c.networkUp});
        // The event listener and the callback append to the same list, which makes their relative
        // order testable.
        std::vector<std::string> order;
        auto seen = rig.events.on("lostNetwork", [&](const engine::Event&) { order.push_back("lostNetwork"); });
        engine::LogCapture log;
        bool called = false;
        KsResult result;
        rig.api.ratedApp([&](const KsResult& r) {
            order.push_back("callback");
            called = true;
            result = r;
        });
        // The callback comes last, after the network check has logged its finding, so the counts
        // below are settled once it has run.
        ASSERT_TRUE(rig.pumpUntil([&] { return called; }));

        EXPECT_EQ(result, game::ksErrorResult("ksApiOperation error"));
        EXPECT_TRUE(game::isKsError(result));
        EXPECT_EQ(log.count("Kumulos Error: ksApiOperation error"), 1);
        EXPECT_EQ(rig.lostNetworkCount(), c.lostNetwork);
        EXPECT_EQ(log.count("KsApiOperation: lostNetwork"), c.lostNetwork);
        EXPECT_EQ(log.count(c.networkUp ? "Have connection" : "No connection"), 1);
        if (c.lostNetwork) {
            // Listeners hear of the lost network before the caller gets its error, so a callback
            // may count on the signal having gone out already.
            EXPECT_EQ(order, (std::vector<std::string>{"lostNetwork", "callback"}));
        }
        EXPECT_EQ(rig.stub.requestCount(), 0u);
        // The failure path writes to the log, and the secret key must not turn up there.
        EXPECT_EQ(log.text().find(BackendRig::kSecretKey), std::string::npos);
    }
}

TEST(KumulosApiResults, DecodeErrorWithTheNetworkGoneAlsoSignalsLostNetwork) {
    // The stub still answers here and only the network check fails. An unreadable answer therefore
    // triggers the same check as a refused connection, but keeps its own error text.
    BackendRig rig({.networkUp = false});
    rig.stub.onNext("likedUsForCoins", BackendAnswer::raw("oops"));
    engine::LogCapture log;
    Exchange ex = exchange(rig, [](KumulosApi& api, game::KsCallback cb) { api.likedUsForCoins(std::move(cb)); });
    EXPECT_EQ(ex.result, game::ksErrorResult("json decode error: oops"));
    EXPECT_EQ(rig.lostNetworkCount(), 1);
    // A good answer never asks the network check at all.
    log.clear();
    // The queued answer is used up, so this call gets the stub's default one. The count stays at 1
    // from before, and the log search covers both outcomes of the check, as "Have connection" and
    // "No connection" share the word.
    exchange(rig, [](KumulosApi& api, game::KsCallback cb) { api.likedUsForCoins(std::move(cb)); });
    EXPECT_EQ(rig.lostNetworkCount(), 1);
    EXPECT_EQ(log.count("connection"), 0);
}

// With the backend removed, getChineseStoreLink and getAdProviders still go over the wire, while
// getServerTime is answered locally and saveScoreWithTime sends nothing.
TEST(KumulosApiEditions, WithoutBackendOnlyForcedMethodsAreSent) {
    BackendRig rig({.removeKumulos = true});
    int serverTimeCalls = 0;
    // Starts with a value so that the empty result expected later can only have been written by
    // the callback.
    KsResult serverTime = engine::Json("untouched");
    rig.api.getServerTime([&](const KsResult& r) {
        ++serverTimeCalls;
        serverTime = r;
    });
    rig.api.saveScoreWithTime(nullptr, 5000, 1767787200);  // no callback: nothing to call

    bool linkAnswered = false, providersAnswered = false;
    KsResult link;
    rig.stub.onNext("getChineseStoreLink",
                    BackendAnswer::payload(engine::Json::array({{{"link", "https://store.example/q"}}})));
    rig.api.getChineseStoreLink([&](const KsResult& r) {
        linkAnswered = true;
        link = r;
    });
    rig.api.getAdProviders([&](const KsResult&) { providersAnswered = true; });
    ASSERT_TRUE(rig.pumpUntil([&] { return linkAnswered && providersAnswered; }));
    EXPECT_EQ(link, engine::Json::array({{{"link", "https://store.example/q"}}}));

    // The local answer comes from the timer, 100 ms after the call, with no result.
    EXPECT_EQ(serverTimeCalls, 0);
    // Stepping 99 and then 1 pins both sides of the boundary: nothing at 99, the answer at 100.
    // The further 1000 shows that the timer fires once and does not repeat.
    rig.advance(99);
    EXPECT_EQ(serverTimeCalls, 0);
    rig.advance(1);
    EXPECT_EQ(serverTimeCalls, 1);
    EXPECT_EQ(serverTime, std::nullopt);
    rig.advance(1000);
    EXPECT_EQ(serverTimeCalls, 1);

    std::vector<std::string> sent;
    for (const BackendRequest& r : rig.stub.requests()) sent.push_back(r.methodName);
    // The two requests are independent and may reach the stub in either order, so the names are
    // sorted before comparing. An exact match also proves that the other two calls never left the
    // client.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"getAdProviders", "getChineseStoreLink"}));
}

TEST(KumulosApiLifecycle, RequestsInFlightCompleteInAnyOrderAndTheLastTokenWins) {
    BackendRig rig;
    // The first call's answer is held at the stub while the second one completes, so the answers
    // arrive in the reverse of the call order.
    rig.stub.onNext("getServerTime", BackendAnswer::payload(111, "from-slow").stalled());
    rig.stub.onNext("installApp", BackendAnswer::payload(222, "from-fast"));
    std::vector<std::pair<std::string, KsResult>> answers;
    rig.api.getServerTime([&](const KsResult& r) { answers.emplace_back("getServerTime", r); });
    // Waits until the stub really holds the first request, so that the second call is sure to
    // overlap with it.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.stub.stalledCount() == 1; }));
    rig.api.installApp([&](const KsResult& r) { answers.emplace_back("installApp", r); });
    ASSERT_TRUE(rig.pumpUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(rig.api.sessionToken(), "from-fast");
    // The one still counted is the held getServerTime.
    EXPECT_EQ(rig.api.requestsInFlight(), 1u);

    rig.stub.releaseStalled();
    ASSERT_TRUE(rig.pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], (std::pair<std::string, KsResult>{"installApp", engine::Json(222)}));
    EXPECT_EQ(answers[1], (std::pair<std::string, KsResult>{"getServerTime", engine::Json(111)}));
    // The token follows the order of arrival, not of the calls: the late answer to the older
    // request replaces from-fast.
    EXPECT_EQ(rig.api.sessionToken(), "from-slow");
    EXPECT_EQ(rig.api.requestsInFlight(), 0u);
}

// Covers both ways a client can owe an answer when it is destroyed: a request held at the stub and
// a local answer waiting on a timer. The parts are built by hand so that http and timers outlive
// the client.
TEST(KumulosApiLifecycle, ClientGoneWithRequestsPendingCallsNobody) {
    fixtures::BackendStub stub;
    stub.on("getServerTime", BackendAnswer::payload(1).stalled());
    engine::Http http;
    engine::Timers timers;
    engine::Events events;
    engine::Random random;
    engine::VirtualClock clock;
    engine::Probes probes(clock);
    game::NetworkConnection network(probes, stub.host(), stub.port());
    int calls = 0;
    {
        KumulosApi api(http, timers, events, random, network,
                       {.scheme = "http", .host = stub.host(), .port = stub.port(),
                        .apiKey = BackendRig::kApiKey, .secretKey = BackendRig::kSecretKey},
                       false);
        api.getServerTime([&](const KsResult&) { ++calls; });
        ASSERT_TRUE(fixtures::pumpUntil(http, [&] { return stub.stalledCount() == 1; }));
    }
    {
        // The final argument switches this client to local answers, so it needs no host or keys
        // and the default settings will do.
        KumulosApi local(http, timers, events, random, network, {}, true);
        local.getServerTime([&](const KsResult&) { ++calls; });
    }
    // Both clients are gone before anything is let loose. The held answer is released and pumped
    // through, then the timers move 1000, well past the 100 a local answer takes. The counter
    // lives in the outer scope, so a late callback would be counted.
    stub.releaseStalled();
    fixtures::pumpIdle(http);
    timers.update(1000);
    EXPECT_EQ(calls, 0);
}

}  // namespace
