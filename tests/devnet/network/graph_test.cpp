// The development network's Graph and push faces over loopback, against the real program.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/fixtures/devnet_process.hpp"

using fixtures::DevnetProcess;
using nlohmann::json;

namespace {

json body(const httplib::Result& r) { return json::parse(r->body, nullptr, false); }

// The error object of a Graph answer: its code, or 0 when the answer is not one.
int errorCode(const httplib::Result& r) {
    const json j = body(r);
    return j.is_object() && j.contains("error") ? j["error"].value("code", 0) : 0;
}

// Width and height from a JPEG's frame header.
std::pair<int, int> jpegSize(const std::string& bytes) {
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) != 0xFF) return {0, 0};
        const unsigned char marker = static_cast<unsigned char>(bytes[i + 1]);
        const size_t len = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
            return {(at(7) << 8) | at(8), (at(5) << 8) | at(6)};
        }
        i += 2 + len;
    }
    return {0, 0};
}

}  // namespace

TEST(DevnetGraph, TheExchangeAnswersTheFormTheGameParsesAndRefusesEveryWrongPart) {
    DevnetProcess devnet;
    httplib::Client graph(devnet.graph());
    const std::string shortToken = devnet.login(DevnetProcess::kAda);
    auto exchange = [&](const std::string& id, const std::string& secret, const std::string& grant,
                        const std::string& token) {
        return graph.Get("/oauth/access_token", httplib::Params{{"client_id", id}, {"client_secret", secret},
                                                                {"grant_type", grant}, {"fb_exchange_token", token}},
                         httplib::Headers{});
    };
    const auto good = exchange(DevnetProcess::kAppId, DevnetProcess::kAppSecret, "fb_exchange_token", shortToken);
    ASSERT_EQ(good->status, 200);
    const std::string& text = good->body;
    ASSERT_EQ(text.rfind("access_token=", 0), 0u) << text;
    const size_t amp = text.find("&expires=");
    ASSERT_NE(amp, std::string::npos);
    EXPECT_EQ(text.substr(amp + 9), "5184000");
    const std::string longToken = text.substr(13, amp - 13);
    EXPECT_NE(longToken, shortToken);
    EXPECT_EQ(body(graph.Get("/me?access_token=" + longToken))["id"], DevnetProcess::kAda);

    struct Case {
        std::string id, secret, grant, token;
        int code;
    };
    const Case refused[] = {
        {"1", DevnetProcess::kAppSecret, "fb_exchange_token", shortToken, 101},
        {DevnetProcess::kAppId, "0000", "fb_exchange_token", shortToken, 1},
        {DevnetProcess::kAppId, DevnetProcess::kAppSecret, "client_credentials", shortToken, 100},
        {DevnetProcess::kAppId, DevnetProcess::kAppSecret, "fb_exchange_token", "made-up", 190},
        {DevnetProcess::kAppId, DevnetProcess::kAppSecret, "fb_exchange_token", "", 190},
    };
    for (const auto& c : refused) {
        const auto r = exchange(c.id, c.secret, c.grant, c.token);
        EXPECT_EQ(r->status, 400) << c.code;
        EXPECT_EQ(errorCode(r), c.code);
        EXPECT_EQ(body(r)["error"]["type"], "OAuthException");
    }
}

TEST(DevnetGraph, TokensAreCheckedAndExpireByTheNetworkClock) {
    DevnetProcess devnet({"--token-lifetime", "600"});
    httplib::Client graph(devnet.graph());
    const std::string token = devnet.login(DevnetProcess::kBruno);
    const json me = body(graph.Get("/me?fields=id,first_name,last_name&access_token=" + token));
    EXPECT_EQ(me, (json{{"id", DevnetProcess::kBruno}, {"first_name", "Bruno"}, {"last_name", "Okafor"}}));
    EXPECT_EQ(body(graph.Get("/me?access_token=" + token)), (json{{"id", DevnetProcess::kBruno}, {"name", "Bruno Okafor"}}));
    // The server may send the token as a bearer header instead.
    EXPECT_EQ(graph.Get("/me", httplib::Headers{{"Authorization", "Bearer " + token}})->status, 200);

    EXPECT_EQ(errorCode(graph.Get("/me")), 2500);
    EXPECT_EQ(errorCode(graph.Get("/me?access_token=nope")), 190);
    EXPECT_EQ(errorCode(graph.Get("/me?fields=id,password&access_token=" + token)), 100);

    httplib::Client web(devnet.web());
    ASSERT_EQ(web.Post("/devnet/clock", httplib::Params{{"offset", "601"}})->status, 200);
    const auto expired = graph.Get("/me?access_token=" + token);
    EXPECT_EQ(expired->status, 400);
    EXPECT_EQ(body(expired)["error"]["error_subcode"], 463);
    EXPECT_EQ(web.Post("/devnet/clock", httplib::Params{{"offset", "later"}})->status, 400);
}

TEST(DevnetGraph, FriendsAreThoseWhoPlayAndComeInPagesFollowingNext) {
    DevnetProcess devnet;
    httplib::Client graph(devnet.graph());
    const std::string ada = devnet.login(DevnetProcess::kAda);
    EXPECT_EQ(body(graph.Get("/me/friends?access_token=" + ada))["data"], json::array());

    // Ada has nineteen friends in the seeded world; five of them start playing.
    const std::vector<std::string> players{DevnetProcess::kBruno, "100000015451789", "100000027269052",
                                           "100000026086315", "100000037903578"};
    for (const auto& p : players) devnet.login(p);
    std::set<std::string> seen;
    std::string next = "/me/friends?limit=2&fields=id,name,first_name&access_token=" + ada;
    int pages = 0;
    while (!next.empty()) {
        const json page = body(graph.Get(next));
        ASSERT_TRUE(page.contains("data")) << page.dump();
        EXPECT_LE(page["data"].size(), 2u);
        EXPECT_EQ(page["summary"]["total_count"], players.size());
        for (const auto& f : page["data"]) {
            EXPECT_TRUE(f.contains("first_name"));
            EXPECT_TRUE(seen.insert(f["id"].get<std::string>()).second) << "twice: " << f;
        }
        ++pages;
        next = page.contains("paging") && page["paging"].contains("next") ? page["paging"]["next"].get<std::string>() : "";
        if (!next.empty()) next = next.substr(devnet.graph().size());
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen, std::set<std::string>(players.begin(), players.end()));
    EXPECT_EQ(errorCode(graph.Get("/me/friends?limit=0&access_token=" + ada)), 100);
}

TEST(DevnetGraph, PicturesAreJpegsAtTheAskedSizeAndDifferPerPerson) {
    DevnetProcess devnet;
    httplib::Client graph(devnet.graph());
    struct Case {
        std::string query;
        int w, h;
    };
    const Case sizes[] = {{"?width=50&height=50", 50, 50},
                          {"?width=100&height=100", 100, 100},
                          {"?width=150&height=150", 150, 150},
                          {"", 50, 50},
                          {"?type=large", 200, 200},
                          {"?width=120&height=80", 120, 80},
                          {"?width=99999&height=99999", 1024, 1024}};
    for (const auto& c : sizes) {
        const auto r = graph.Get(std::string("/") + DevnetProcess::kAda + "/picture" + c.query);
        ASSERT_EQ(r->status, 200) << c.query;
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
        EXPECT_EQ(jpegSize(r->body), std::make_pair(c.w, c.h)) << c.query;
    }
    const auto ada = graph.Get(std::string("/") + DevnetProcess::kAda + "/picture?width=50&height=50");
    const auto bruno = graph.Get(std::string("/") + DevnetProcess::kBruno + "/picture?width=50&height=50");
    EXPECT_NE(ada->body, bruno->body);
    const auto nobody = graph.Get("/123/picture?width=50&height=50");
    EXPECT_EQ(nobody->status, 404);
    EXPECT_EQ(errorCode(nobody), 803);
}

TEST(DevnetGraph, ThePageFanQueryAnswersFromThePlayersOwnLikes) {
    DevnetProcess devnet;
    httplib::Client graph(devnet.graph()), web(devnet.web());
    const std::string token = devnet.longLivedToken(DevnetProcess::kAda);
    // The statement exactly as the game writes it.
    auto fan = [&](const std::string& page) {
        return graph.Get("/fql?q=SELECT%20page_id%20FROM%20page%20WHERE%20page_id%20IN%20(SELECT%20page_id%20FROM%20"
                         "page_fan%20WHERE%20uid=me()%20AND%20(page_id='" +
                         page + "'))&access_token=" + token);
    };
    EXPECT_EQ(body(fan(DevnetProcess::kGamePageId)), (json{{"data", json::array()}}));
    ASSERT_EQ(web.Post(std::string("/m/") + DevnetProcess::kGamePageId + "/like",
                       httplib::Params{{"player", DevnetProcess::kAda}, {"action", "like"}})
                  ->status,
              303);
    EXPECT_NE(fan(DevnetProcess::kGamePageId)->body.find(DevnetProcess::kGamePageId), std::string::npos);
    EXPECT_EQ(fan(DevnetProcess::kMakerPageId)->body.find(DevnetProcess::kMakerPageId), std::string::npos);
    // Another person's like is not Ada's.
    const std::string bruno = devnet.longLivedToken(DevnetProcess::kBruno);
    EXPECT_EQ(body(graph.Get("/fql?q=SELECT%20page_id%20FROM%20page_fan%20WHERE%20uid=me()%20AND%20page_id='" +
                             std::string(DevnetProcess::kGamePageId) + "'&access_token=" + bruno)),
              (json{{"data", json::array()}}));
    ASSERT_EQ(web.Post(std::string("/m/") + DevnetProcess::kGamePageId + "/like",
                       httplib::Params{{"player", DevnetProcess::kAda}, {"action", "unlike"}})
                  ->status,
              303);
    EXPECT_EQ(body(fan(DevnetProcess::kGamePageId)), (json{{"data", json::array()}}));
    EXPECT_EQ(errorCode(graph.Get("/fql?q=SELECT%20name%20FROM%20user&access_token=" + token)), 601);
    EXPECT_EQ(errorCode(graph.Get(std::string("/fql?q=x"))), 2500);
}

TEST(DevnetGraph, ScoresPostsInvitesAndPushRegistrationsReachTheRecordNewestFirst) {
    DevnetProcess devnet;
    httplib::Client graph(devnet.graph()), web(devnet.web()), push(devnet.push());
    const std::string ada = devnet.longLivedToken(DevnetProcess::kAda);
    auto record = [&] { return body(web.Get("/devnet/record.json")); };
    const size_t logins = record().size();

    // Refused requests leave nothing behind.
    EXPECT_EQ(errorCode(graph.Post("/me/scores", httplib::Params{{"score", "-5"}, {"access_token", ada}})), 100);
    EXPECT_EQ(errorCode(graph.Post("/me/feed", httplib::Params{{"access_token", ada}})), 100);
    EXPECT_EQ(errorCode(graph.Post("/me/apprequests", httplib::Params{{"access_token", ada}})), 100);
    EXPECT_EQ(errorCode(graph.Post("/me/apprequests", httplib::Params{{"message", "hi"}, {"to", "123"}, {"access_token", ada}})),
              100);
    for (const std::string& bad : {std::string("not json"), std::string(R"({"request": {"application": "WRONG"}})"),
                                   std::string(R"({"request": {"application": "FPNQL-PZH5X", "push_token": "", "hwid": "x", "language": "en", "timezone": 0, "device_type": 3}})"),
                                   std::string(R"({"request": {"application": "FPNQL-PZH5X", "push_token": "ab", "hwid": "x", "language": "en", "timezone": "0", "device_type": 3}})")}) {
        const auto r = push.Post("/json/1.3/registerDevice", bad, "application/json");
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_EQ(body(r)["status_code"], 210);
    }
    EXPECT_EQ(record().size(), logins);

    ASSERT_EQ(body(graph.Post("/me/scores", httplib::Params{{"score", "4520"}, {"access_token", ada}})), (json{{"success", true}}));
    const json post = body(graph.Post("/me/feed", httplib::Params{{"name", "Ada scored 4,520"},
                                                                   {"description", "Can you beat it?"},
                                                                   {"link", "http://127.0.0.1:8089/apps/application.php?id=1"},
                                                                   {"access_token", ada}}));
    ASSERT_TRUE(post.contains("id"));
    EXPECT_EQ(post["id"].get<std::string>().rfind(std::string(DevnetProcess::kAda) + "_", 0), 0u);
    const json invite = body(graph.Post("/me/apprequests", httplib::Params{{"message", "Come and play"}, {"access_token", ada}}));
    ASSERT_TRUE(invite.contains("request"));
    EXPECT_FALSE(invite["to"].empty());
    const auto reg = push.Post("/json/1.3/registerDevice",
                               R"({"request": {"application": "FPNQL-PZH5X", "push_token": "5f2c0a8e9b7d4e1f", "hwid": "dev-1", "language": "en-GB", "timezone": 3600, "device_type": 3}})",
                               "application/json");
    ASSERT_EQ(reg->status, 200);
    EXPECT_EQ(body(reg)["status_code"], 200);

    const json entries = record();
    ASSERT_EQ(entries.size(), logins + 4);
    EXPECT_EQ(entries[0]["kind"], "push");
    EXPECT_EQ(entries[0]["details"]["hwid"], "dev-1");
    EXPECT_EQ(entries[0]["details"]["push_token"].get<std::string>().find("5f2c0a8e9b7d4e1f"), std::string::npos);
    EXPECT_EQ(entries[1]["kind"], "invite");
    EXPECT_EQ(entries[1]["details"]["message"], "Come and play");
    EXPECT_EQ(entries[1]["details"]["to"], invite["to"]);
    EXPECT_EQ(entries[2]["kind"], "post");
    EXPECT_EQ(entries[2]["details"]["name"], "Ada scored 4,520");
    EXPECT_EQ(entries[3]["kind"], "score");
    EXPECT_EQ(entries[3]["details"]["score"], 4520);
    const json scores = body(graph.Get("/me/scores?access_token=" + ada));
    EXPECT_EQ(scores["data"][0]["score"], 4520);

    const std::string page = web.Get("/devnet/record")->body;
    const size_t pushAt = page.find("dev-1"), inviteAt = page.find("Come and play"), scoreAt = page.find("score 4520");
    ASSERT_NE(scoreAt, std::string::npos);
    EXPECT_LT(pushAt, inviteAt);
    EXPECT_LT(inviteAt, scoreAt);
}

TEST(DevnetGraph, TheSimulatorsPresetTokenIsTheFirstPersonsAndCanBeExchanged) {
    DevnetProcess devnet;
    httplib::Client graph(devnet.graph());
    // facebook.simulatorAccessToken of game/config/settings.json.
    const std::string preset = "4kGaMgN2kKq4Pd3PonSdnbgKwMjbbxD3zsPi722ThHLYsdrnMghQlEZdc8pGExxPrZhKR2tuthEBdy4vsKRWpwcMpTY6"
                               "gmFRI1avhriTDvjwXilP6fNlbOlMfWXWOS30bLvOv2II7J2e6tq58u9WUemqrkP7Lp4bWUEL";
    EXPECT_EQ(body(graph.Get("/me?access_token=" + preset))["id"], DevnetProcess::kAda);
    const auto exchanged = graph.Get("/oauth/access_token",
                                     httplib::Params{{"client_id", DevnetProcess::kAppId},
                                                     {"client_secret", DevnetProcess::kAppSecret},
                                                     {"grant_type", "fb_exchange_token"},
                                                     {"fb_exchange_token", preset}},
                                     httplib::Headers{});
    EXPECT_EQ(exchanged->status, 200);
}
