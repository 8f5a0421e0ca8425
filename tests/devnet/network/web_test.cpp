// The development network's web pages: the login a game opens in the browser, the Like pages,
// the application page and the store's promoted game.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/fixtures/devnet_process.hpp"

using fixtures::DevnetProcess;
using nlohmann::json;

namespace {

std::string queryValue(const std::string& url, const std::string& name) {
    const size_t q = url.find('?');
    if (q == std::string::npos) return {};
    const std::string query = url.substr(q + 1);
    size_t pos = 0;
    while (pos <= query.size()) {
        const size_t amp = std::min(query.find('&', pos), query.size());
        const std::string pair = query.substr(pos, amp - pos);
        if (pair.rfind(name + "=", 0) == 0) return httplib::detail::decode_url(pair.substr(name.size() + 1), true);
        pos = amp + 1;
    }
    return {};
}

const std::string kRedirect = "http://127.0.0.1:45678/login?from=game";

httplib::Params loginForm(const std::string& redirect = kRedirect, const std::string& state = "s7Xq-2") {
    return {{"client_id", DevnetProcess::kAppId}, {"redirect_uri", redirect}, {"state", state}, {"scope", "publish_actions"}};
}

}  // namespace

TEST(DevnetWeb, TheLoginPageOffersEveryPersonAndCarriesTheLoginThrough) {
    DevnetProcess devnet;
    httplib::Client web(devnet.web());
    const auto page = web.Get("/dialog/oauth", loginForm(), httplib::Headers{});
    ASSERT_EQ(page->status, 200);
    const std::string& html = page->body;
    for (const char* name : {"Ada", "Pennywhistle", "Chloé", "Wolfeschlegelsteinhausen", "Żółkiewski", "O&#39;Hara"}) {
        EXPECT_NE(html.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n') > 0, true);
    EXPECT_NE(html.find("value=\"s7Xq-2\""), std::string::npos);
    EXPECT_NE(html.find("value=\"http://127.0.0.1:45678/login?from=game\""), std::string::npos);
    EXPECT_NE(html.find("id=\"cancel\""), std::string::npos);
    EXPECT_NE(html.find(std::string("id=\"player-") + DevnetProcess::kAda + "\""), std::string::npos);

    auto choose = loginForm();
    choose.emplace("player", DevnetProcess::kAda);
    const auto chosen = web.Post("/dialog/oauth", choose);
    ASSERT_EQ(chosen->status, 303);
    const std::string back = chosen->get_header_value("Location");
    EXPECT_EQ(back.rfind(kRedirect + "&", 0), 0u) << back;
    EXPECT_EQ(queryValue(back, "state"), "s7Xq-2");
    EXPECT_EQ(queryValue(back, "expires_in"), "7200");
    httplib::Client graph(devnet.graph());
    EXPECT_EQ(json::parse(graph.Get("/me?access_token=" + queryValue(back, "access_token"))->body)["id"],
              DevnetProcess::kAda);

    auto cancel = loginForm();
    cancel.emplace("cancel", "1");
    const auto cancelled = web.Post("/dialog/oauth", cancel);
    ASSERT_EQ(cancelled->status, 303);
    const std::string after = cancelled->get_header_value("Location");
    EXPECT_EQ(queryValue(after, "error"), "access_denied");
    EXPECT_EQ(queryValue(after, "state"), "s7Xq-2");
    EXPECT_EQ(queryValue(after, "access_token"), "");
}

TEST(DevnetWeb, ALoginThatCouldHandTheTokenElsewhereIsRefusedWithoutARedirect) {
    DevnetProcess devnet;
    httplib::Client web(devnet.web());
    struct Case {
        httplib::Params form;
        const char* why;
    };
    auto withId = [](const std::string& id) {
        auto f = loginForm();
        f.erase("client_id");
        f.emplace("client_id", id);
        return f;
    };
    const Case cases[] = {
        {loginForm("http://evil.example/catch"), "another host"},
        {loginForm("http://127.0.0.1:8080@evil.example/"), "a host after the port"},
        {loginForm("https://127.0.0.1:443/"), "not plain loopback http"},
        {loginForm("javascript:alert(1)"), "not an address"},
        {loginForm(kRedirect, ""), "no state"},
        {withId("999"), "another application"},
    };
    for (const auto& c : cases) {
        for (const bool post : {false, true}) {
            auto form = c.form;
            if (post) form.emplace("player", DevnetProcess::kAda);
            const auto r = post ? web.Post("/dialog/oauth", form) : web.Get("/dialog/oauth", form, httplib::Headers{});
            EXPECT_EQ(r->status, 400) << c.why;
            EXPECT_FALSE(r->has_header("Location")) << c.why;
        }
    }
    auto nobody = loginForm();
    nobody.emplace("player", "42");
    EXPECT_EQ(web.Post("/dialog/oauth", nobody)->status, 400);
    // The non-interactive login is refused the same way for strangers.
    EXPECT_EQ(web.Post("/devnet/login", httplib::Params{{"client_id", "1"}, {"player", DevnetProcess::kAda}})->status, 400);
    EXPECT_EQ(web.Post("/devnet/login", httplib::Params{{"client_id", DevnetProcess::kAppId}, {"player", "42"}})->status, 400);
}

TEST(DevnetWeb, TheLikeButtonLikesAsTheBrowsersPersonAndCountsIt) {
    DevnetProcess devnet;
    httplib::Client web(devnet.web());
    const std::string pagePath = std::string("/m/") + DevnetProcess::kGamePageId;
    const auto first = web.Get(pagePath);
    ASSERT_EQ(first->status, 200);
    EXPECT_NE(first->body.find("Quillow Bingo"), std::string::npos);
    EXPECT_NE(first->body.find("0 people like this"), std::string::npos);
    EXPECT_NE(first->body.find("Who are you?"), std::string::npos);

    // Logging in through the login page leaves the browser logged in for the Like pages.
    auto choose = loginForm();
    choose.emplace("player", DevnetProcess::kBruno);
    const auto login = web.Post("/dialog/oauth", choose);
    const std::string cookie = login->get_header_value("Set-Cookie");
    ASSERT_EQ(cookie.rfind("devnet_session=", 0), 0u);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    const httplib::Headers browser{{"Cookie", cookie.substr(0, cookie.find(';'))}};
    const auto mine = web.Get(pagePath, browser);
    EXPECT_NE(mine->body.find("as Bruno Okafor"), std::string::npos);
    EXPECT_NE(mine->body.find("Like</button>"), std::string::npos);

    const auto liked = web.Post(pagePath + "/like", browser, httplib::Params{{"action", "like"}});
    EXPECT_EQ(liked->status, 303);
    EXPECT_EQ(liked->get_header_value("Location"), pagePath);
    const auto after = web.Get(pagePath, browser);
    EXPECT_NE(after->body.find("1 person likes this"), std::string::npos);
    EXPECT_NE(after->body.find("Liked"), std::string::npos);

    EXPECT_EQ(web.Post(pagePath + "/like", httplib::Params{{"action", "like"}})->status, 400);  // nobody
    EXPECT_EQ(web.Post(pagePath + "/like", browser, httplib::Params{{"action", "love"}})->status, 400);
    EXPECT_EQ(web.Get("/m/123")->status, 404);
    EXPECT_EQ(web.Get(std::string("/m/") + DevnetProcess::kMakerPageId)->body.find("Veldmoss") != std::string::npos, true);
}

TEST(DevnetWeb, TheGamesPagesAndTheStoreAnswerAtTheAddressesOfTheSettings) {
    DevnetProcess devnet;
    httplib::Client web(devnet.web()), store(devnet.store());
    EXPECT_EQ(web.Get(std::string("/apps/application.php?id=") + DevnetProcess::kAppId)->status, 200);
    EXPECT_EQ(web.Get("/appcenter/quillowbingo")->status, 200);
    EXPECT_NE(web.Get(std::string("/") + DevnetProcess::kAda)->body.find("Ada Pennywhistle"), std::string::npos);
    const auto promoted = store.Get("/games/promoted");
    ASSERT_EQ(promoted->status, 200);
    EXPECT_NE(promoted->body.find("Pebble Harbour"), std::string::npos);
    const auto icon = store.Get("/images/quillow-bingo-150.png");
    ASSERT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(icon->body.substr(1, 3), "PNG");
    EXPECT_EQ(web.Get("/no/such/page")->status, 404);
    EXPECT_EQ(web.Get("/")->get_header_value("Server"), "quillow-devnet");
}
