// The Graph face: token exchange, the player and their friends, scores, feed posts and app
// requests, the page fan query, and profile pictures.

#include <httplib.h>

#include <map>
#include <mutex>
#include <regex>

#include "devnet/service.hpp"

namespace devnet {

namespace {

using nlohmann::json;

void sendJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=UTF-8");
}

// The parameter wins over the header, even when it is present but empty. The scheme must be
// written exactly "Bearer " with its space, 7 characters in all; without either source the token
// is empty.
std::string tokenOf(const httplib::Request& req) {
    if (hasParam(req, "access_token")) return param(req, "access_token");
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
    return {};
}

// The person a request speaks for, or an error answered and nullopt.
std::optional<Person> caller(Context& cx, const httplib::Request& req, httplib::Response& res,
                             std::string* token = nullptr) {
    const std::string t = tokenOf(req);
    TokenInfo info;
    // Each failing case sends its own error and returns, so the code after the switch runs only
    // for a valid token, with info filled in.
    switch (cx.world.check(t, &info)) {
        case TokenCheck::missing:
            graphError(res, 400, "An active access token must be used to query information about the current user.",
                       "OAuthException", 2500);
            return std::nullopt;
        case TokenCheck::unknown:
            graphError(res, 400, "Invalid OAuth access token.", "OAuthException", 190);
            return std::nullopt;
        case TokenCheck::expired:
            graphError(res, 400, "Error validating access token: Session has expired.", "OAuthException", 190, 463);
            return std::nullopt;
        case TokenCheck::ok: break;
    }
    // Written only for a valid token; /me/friends needs it to build the link to the next page.
    if (token) *token = t;
    return cx.world.person(info.personId);
}

// Names it doesn't know are skipped without a word, because fieldsOf has already refused them. A
// new field has to be added in both places.
json personJson(const Person& p, const std::vector<std::string>& fields) {
    json out = json::object();
    for (const auto& f : fields) {
        if (f == "id") out["id"] = p.id;
        else if (f == "name") out["name"] = p.name();
        else if (f == "first_name") out["first_name"] = p.firstName;
        else if (f == "last_name") out["last_name"] = p.lastName;
    }
    return out;
}

// The fields asked for ("id,name" when none), or nullopt with the error answered.
std::optional<std::vector<std::string>> fieldsOf(const httplib::Request& req, httplib::Response& res) {
    std::vector<std::string> fields;
    // Empty pieces are dropped, so "id,,name" gives id and name, while a present but empty fields
    // parameter gives an empty list and thus an empty object.
    std::string list = hasParam(req, "fields") ? param(req, "fields") : "id,name";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        std::string f = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!f.empty()) {
            if (f != "id" && f != "name" && f != "first_name" && f != "last_name") {
                graphError(res, 400, "(#100) Tried accessing nonexisting field (" + f + ")", "OAuthException", 100);
                return std::nullopt;
            }
            fields.push_back(f);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Signs are refused, so the number is never negative, and 18 digits always fit in 64 bits, so
// stoll can't throw. When the number is above max, out has been changed although the answer is
// false.
bool wholeNumber(const std::string& text, int64_t& out, int64_t max) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(text);
    return out <= max;
}

// Pictures are drawn once per person and size.
class PictureCache {
public:
    std::string get(const Person& p, int w, int h) {
        const std::string key = p.id + ":" + std::to_string(w) + "x" + std::to_string(h);
        {
            // The lock is let go before drawing, so a slow picture doesn't hold up the others. Two
            // threads may then draw the same picture at once; the later one just stores an equal
            // result.
            std::lock_guard lock(mutex_);
            if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        }
        // The seed comes from the id alone, so a person has the same face at all sizes. std::hash
        // promises equal results only within one run of the program.
        const uint64_t seed = std::hash<std::string>{}(p.id);
        std::string jpeg = encodeJpeg(drawAvatar({p.colour, seed}, w, h));
        std::lock_guard lock(mutex_);
        // Callers choose the sizes, so the cache needs a bound: once it holds 513 pictures, the
        // next new one empties it first.
        if (cache_.size() > 512) cache_.clear();
        cache_[key] = jpeg;
        return jpeg;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> cache_;
};

// Missing, malformed and very large values give the fallback, others are clamped: 0 becomes 1,
// 5000 becomes 1024, but 200000 gives the fallback.
int pictureSize(const httplib::Request& req, const char* key, int fallback) {
    int64_t v = 0;
    if (!hasParam(req, key) || !wholeNumber(param(req, key), v, 100000)) return fallback;
    return static_cast<int>(std::clamp<int64_t>(v, 1, 1024));
}

}  // namespace

void addGraphRoutes(httplib::Server& server, Context& cx) {
    auto pictures = std::make_shared<PictureCache>();

    server.Get("/oauth/access_token", [&cx](const httplib::Request& req, httplib::Response& res) {
        const AppSettings& app = cx.world.app();
        if (param(req, "client_id") != app.appId) {
            graphError(res, 400, "Error validating application. Invalid application ID.", "OAuthException", 101);
        } else if (!sameSecret(param(req, "client_secret"), app.appSecret)) {
            graphError(res, 400, "Error validating client secret.", "OAuthException", 1);
        } else if (param(req, "grant_type") != "fb_exchange_token") {
            // exchange runs only after the application, its secret and the grant type have passed.
            // The same lifetime is handed to it and reported as expires, and the answer is
            // form-encoded text, not JSON.
            graphError(res, 400, "Unsupported grant_type.", "OAuthException", 100);
        } else if (auto token = cx.world.exchange(param(req, "fb_exchange_token"), cx.lifetimes.longToken)) {
            res.set_content("access_token=" + *token + "&expires=" + std::to_string(cx.lifetimes.longToken),
                            "text/plain; charset=UTF-8");
        } else {
            graphError(res, 400, "Error validating access token: the token to exchange is not valid.",
                       "OAuthException", 190);
        }
    });

    server.Get("/me", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(cx, req, res);
        if (!me) return;
        // Both helpers answer their own errors, so on failure the handler has nothing left to
        // send.
        if (const auto fields = fieldsOf(req, res)) sendJson(res, personJson(*me, *fields));
    });

    server.Get("/me/friends", [&cx](const httplib::Request& req, httplib::Response& res) {
        std::string token;
        const auto me = caller(cx, req, res, &token);
        if (!me) return;
        int64_t limit = 25;
        // wholeNumber accepts 0, so it is refused separately; a limit of 0 would give an empty
        // page without a cursor to go on from.
        if (hasParam(req, "limit") && (!wholeNumber(param(req, "limit"), limit, 5000) || limit == 0)) {
            graphError(res, 400, "(#100) The parameter limit must be a whole number from 1 to 5000", "OAuthException",
                       100);
            return;
        }
        const auto fields = fieldsOf(req, res);
        if (!fields) return;
        const auto friends = cx.world.friendsWhoPlay(me->id);
        const std::string after = param(req, "after");
        // The cursor is the id of the last friend on the previous page. The walk skips ids up to
        // and including it and stops at the first greater one, so the list must be in ascending
        // order of ids compared as text. It still works when that friend has since left the list.
        size_t first = 0;
        if (!after.empty()) {
            while (first < friends.size() && friends[first].id <= after) ++first;
        }
        json data = json::array();
        size_t i = first;
        // i ends one past the last friend shown. With 60 friends and a limit of 25 the pages end
        // at 25, 50 and 60, and the last has no next link.
        for (; i < friends.size() && data.size() < static_cast<size_t>(limit); ++i) {
            data.push_back(personJson(friends[i], *fields));
        }
        json body{{"data", data}, {"summary", {{"total_count", friends.size()}}}};
        // An empty page has no first or last friend, so cursors are built only when there is data.
        if (!data.empty()) {
            json paging{{"cursors", {{"before", friends[first].id}, {"after", friends[i - 1].id}}}};
            if (i < friends.size()) {
                // The link repeats the token, limit and fields, so the next page comes in the same
                // form as this one.
                paging["next"] = cx.addresses.graph + "/me/friends?access_token=" + urlEncode(token) +
                                 "&limit=" + std::to_string(limit) + "&after=" + friends[i - 1].id +
                                 (hasParam(req, "fields") ? "&fields=" + urlEncode(param(req, "fields")) : "");
            }
            body["paging"] = paging;
        }
        sendJson(res, body);
    });

    server.Get("/me/scores", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(cx, req, res);
        if (!me) return;
        json data = json::array();
        // The player goes in first and the sort is stable, so on equal scores the player stands
        // before the friends.
        std::vector<Person> people{*me};
        for (const auto& f : cx.world.friendsWhoPlay(me->id)) people.push_back(f);
        std::vector<std::pair<int64_t, Person>> scored;
        for (const auto& p : people) {
            // People without a score are left out, which is not the same as a score of 0.
            if (auto s = cx.world.score(p.id)) scored.emplace_back(*s, p);
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [s, p] : scored) {
            data.push_back({{"user", {{"id", p.id}, {"name", p.name()}}},
                            {"score", s},
                            {"application", {{"id", cx.world.app().appId}, {"name", "Quillow Bingo"}}}});
        }
        sendJson(res, {{"data", data}});
    });

    server.Post("/me/scores", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(cx, req, res);
        if (!me) return;
        int64_t score = 0;
        if (!wholeNumber(param(req, "score"), score, 1000000000000LL)) {
            graphError(res, 400, "(#100) score must be a whole number of at least 0", "OAuthException", 100);
            return;
        }
        cx.world.setScore(me->id, score);
        cx.world.record({cx.world.now(), "score", me->id, {{"name", me->name()}, {"score", score}}});
        sendJson(res, {{"success", true}});
    });

    server.Post("/me/feed", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(cx, req, res);
        if (!me) return;
        json story = json::object();
        // Empty texts are not stored, so the test after the loop sees only fields with content; a
        // picture, caption or description alone doesn't make a post.
        for (const char* key : {"message", "name", "description", "caption", "link", "picture"}) {
            std::string v = param(req, key);
            if (v.size() > 2000) {
                graphError(res, 400, std::string("(#100) ") + key + " is too long", "OAuthException", 100);
                return;
            }
            if (!v.empty()) story[key] = v;
        }
        if (!story.contains("message") && !story.contains("link") && !story.contains("name")) {
            graphError(res, 400, "(#100) A post needs a message, a name or a link", "OAuthException", 100);
            return;
        }
        // Atomic because handlers run on several threads. The count starts again with the program,
        // so post ids are unique only within one run.
        static std::atomic<uint64_t> next{7000001};
        const std::string id = me->id + "_" + std::to_string(next++);
        story["post_id"] = id;
        story["from"] = me->name();
        cx.world.record({cx.world.now(), "post", me->id, story});
        sendJson(res, {{"id", id}});
    });

    server.Post("/me/apprequests", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(cx, req, res);
        if (!me) return;
        const std::string message = param(req, "message");
        if (message.empty() || message.size() > 500) {
            graphError(res, 400, "(#100) message must be a text of 1 to 500 bytes", "OAuthException", 100);
            return;
        }
        std::vector<Person> to;
        // Given ids may be friends who play or not, and one stranger refuses the whole request
        // before anything is recorded. Without the parameter it goes to friends who don't play
        // yet, or to those who do if there are none.
        if (hasParam(req, "to")) {
            const std::string list = param(req, "to");
            size_t start = 0;
            while (start < list.size()) {
                // For the last id find gives npos, which min turns into the end of the text.
                // "12,34" is cut at 2 and then at 5; start becomes 6 and the loop ends.
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string id = list.substr(start, comma - start);
                const auto friends = cx.world.friendsWhoPlay(me->id), others = cx.world.friendsNotPlaying(me->id);
                auto isFriend = [&id](const std::vector<Person>& v) {
                    return std::any_of(v.begin(), v.end(), [&id](const Person& p) { return p.id == id; });
                };
                if (!isFriend(friends) && !isFriend(others)) {
                    graphError(res, 400, "(#100) " + id + " is not a friend of the sender", "OAuthException", 100);
                    return;
                }
                // The result is used without a test, so each id in the friend lists must belong to
                // a known person. An id given twice is kept twice.
                to.push_back(*cx.world.person(id));
                start = comma + 1;
            }
        } else {
            to = cx.world.friendsNotPlaying(me->id);
            if (to.empty()) to = cx.world.friendsWhoPlay(me->id);
        }
        if (to.empty()) {
            graphError(res, 400, "(#100) There is no friend to send the request to", "OAuthException", 100);
            return;
        }
        static std::atomic<uint64_t> next{880000001};
        const std::string id = std::to_string(next++);
        json ids = json::array(), names = json::array();
        for (const auto& p : to) {
            ids.push_back(p.id);
            names.push_back(p.name());
        }
        cx.world.record({cx.world.now(), "invite", me->id,
                         {{"request", id}, {"from", me->name()}, {"message", message}, {"to", ids}, {"to_names", names}}});
        sendJson(res, {{"request", id}, {"to", ids}});
    });

    server.Get("/fql", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto me = caller(cx, req, res);
        if (!me) return;
        const std::string q = param(req, "q");
        // The query is searched as text, not parsed, so "uid=me()" must appear without spaces.
        if (q.find("page_fan") == std::string::npos || q.find("uid=me()") == std::string::npos) {
            graphError(res, 400, "(#601) Parser error: only the page fan query of the current user is known here",
                       "OAuthException", 601);
            return;
        }
        // Every page id named after the page_fan table is one the query asks about.
        static const std::regex kPageId(R"(page_id\s*=\s*'?(\d{1,20})'?)");
        json data = json::array();
        // A name of its own is needed, since the regex iterator keeps pointing into this string
        // while the loop runs. In "SELECT page_id FROM page_fan WHERE uid=me() AND page_id=123" it
        // finds 123.
        const std::string inner = q.substr(q.find("page_fan"));
        for (auto it = std::sregex_iterator(inner.begin(), inner.end(), kPageId); it != std::sregex_iterator(); ++it) {
            const std::string pageId = (*it)[1];
            // Only liked pages are listed, so an empty list is the answer for no like and not an
            // error.
            if (cx.world.likes(me->id, pageId)) data.push_back({{"page_id", pageId}});
        }
        sendJson(res, {{"data", data}});
    });

    // Doesn't call caller, so pictures are served without a token, as a plain image link needs.
    server.Get(R"(/(\d{1,20})/picture)", [&cx, pictures](const httplib::Request& req, httplib::Response& res) {
        const auto p = cx.world.person(req.matches[1]);
        if (!p) {
            graphError(res, 404, "(#803) Some of the aliases you requested do not exist: " + std::string(req.matches[1]),
                       "OAuthException", 803);
            return;
        }
        int size = 50;
        const std::string type = param(req, "type");
        if (type == "normal") size = 100;
        else if (type == "large") size = 200;
        // A missing side takes the other one's value, and the type's size counts only when both
        // are missing: height=120 alone gives 120 x 120, type=large alone 200 x 200, and both
        // sides together a rectangle.
        const int w = pictureSize(req, "width", hasParam(req, "height") ? pictureSize(req, "height", size) : size);
        const int h = pictureSize(req, "height", w);
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_content(pictures->get(*p, w, h), "image/jpeg");
    });

    server.Get(R"(/(\d{1,20}))", [&cx](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        // People are looked up before pages, so a person wins if an id is used twice. The fields
        // parameter counts only for people; a page comes with its fixed set.
        if (const auto p = cx.world.person(id)) {
            if (const auto fields = fieldsOf(req, res)) sendJson(res, personJson(*p, *fields));
        } else if (const auto pg = cx.world.page(id)) {
            sendJson(res, {{"id", pg->id}, {"name", pg->name}, {"about", pg->about}, {"fan_count", cx.world.likeCount(id)}});
        } else {
            graphError(res, 404, "(#803) Some of the aliases you requested do not exist: " + id, "OAuthException", 803);
        }
    });
}

}  // namespace devnet
