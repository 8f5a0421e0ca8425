// The web face: the login page a game opens in the browser, the non-interactive login of
// test players, the game's and the maker's pages with their Like buttons, the game's
// application page, people's pages, and the record of what the game sent.

#include <httplib.h>

#include <ctime>

#include "devnet/service.hpp"

namespace devnet {

namespace {

using nlohmann::json;

// Shared by startSession, which sets the cookie, and browserPerson, which reads it back.
constexpr const char* kSessionCookie = "devnet_session";

// `body` must already be HTML, while `title` is plain text that page escapes.
void sendPage(httplib::Response& res, const std::string& title, const std::string& body, int status = 200) {
    res.status = status;
    res.set_content(page(title, body), "text/html; charset=UTF-8");
}

// Takes plain text for both parts and escapes them here, so callers may put request values into
// the message.
void problem(httplib::Response& res, int status, const std::string& title, const std::string& text) {
    sendPage(res, title, "<div class=\"card\"><h1>" + html(title) + "</h1><p>" + html(text) + "</p></div>", status);
}

// With "a=1; devnet_session=abc" the first round sees "a=1", the next skips the blank and returns
// "abc". A missing cookie gives an empty text.
std::string cookie(const httplib::Request& req, const std::string& name) {
    const std::string all = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < all.size()) {
        while (pos < all.size() && (all[pos] == ' ' || all[pos] == ';')) ++pos;
        // The last cookie has no ";" after it, so npos is clamped to the end of the header.
        const size_t end = std::min(all.find(';', pos), all.size());
        const std::string part = all.substr(pos, end - pos);
        // The "=" is part of the comparison, so a longer name that begins the same way does not
        // match.
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

// Empty both when the cookie leads to no session and when the session's id leads to no person;
// callers treat the two alike, as a visitor they do not know.
std::optional<Person> browserPerson(Context& cx, const httplib::Request& req) {
    const auto id = cx.world.sessionPerson(cookie(req, kSessionCookie));
    return id ? cx.world.person(*id) : std::nullopt;
}

// With no expiry given, the browser drops the cookie when its own session ends. HttpOnly hides it
// from scripts, and Lax still sends it when a link from another site is followed, but not with a
// form posted from there.
void startSession(Context& cx, httplib::Response& res, const std::string& personId) {
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + cx.world.openSession(personId) +
                                     "; Path=/; HttpOnly; SameSite=Lax");
}

// After 303 the browser fetches the location with GET, so reloading the result does not send the
// form again. The location is written as given: check an address taken from a request first.
void seeOther(httplib::Response& res, const std::string& location) {
    res.status = 303;
    res.set_header("Location", location);
}

std::string withQuery(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// gmtime_r fills a local tm, as requests run on several threads and gmtime would share one buffer.
// Time 0 gives "1970-01-01 00:00:00 UTC", 23 characters.
std::string isoTime(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// A browser sends the name and value of only the button that was pressed, so one form can hold a
// button for each person and needs no script. `value` is what the form handler receives.
std::string personButton(const Context& cx, const Person& p, const std::string& name, const std::string& value) {
    return "<button class=\"person\" type=\"submit\" name=\"" + name + "\" value=\"" + html(value) + "\" id=\"player-" +
           p.id + "\"><img alt=\"\" src=\"" + html(pictureUrl(cx, p.id, 96)) + "\"><span>" + html(p.firstName) +
           "<br>" + html(p.lastName) + "</span></button>";
}

// What a login asks: an application of ours, a loopback address to return to, a state.
bool loginRequestValid(Context& cx, const httplib::Request& req, httplib::Response& res) {
    // On false the answer is already written and the caller must simply return. Showing the form
    // and receiving it both run these checks, because the fields pass through the browser in
    // between.
    if (param(req, "client_id") != cx.world.app().appId) {
        problem(res, 400, "Unknown application", "This login names an application the network does not know.");
        return false;
    }
    if (!loopbackRedirect(param(req, "redirect_uri"))) {
        // Shown as a page and not sent back as a login error, since the address that would receive
        // the error is the very one refused.
        problem(res, 400, "Cannot return there",
                "A login may only return to an http address on this machine (127.0.0.1, localhost or [::1]).");
        return false;
    }
    const std::string state = param(req, "state");
    // The length is counted in bytes after decoding: 256 passes, 257 does not.
    if (state.empty() || state.size() > 256) {
        problem(res, 400, "Login without a state", "The application must send a state of 1 to 256 characters.");
        return false;
    }
    return true;
}

// Shows one of two forms, both posting to the same address. A visitor with a session gets a button
// that toggles the like; one without gets a list of people, and the choice travels as "player",
// which makes the like handler open a session.
void likePage(Context& cx, const Page& pg, const httplib::Request& req, httplib::Response& res) {
    const auto who = browserPerson(cx, req);
    // Chooses the wording below: 1 reads "1 person likes this", while 0 and 2 take "people like".
    const int count = cx.world.likeCount(pg.id);
    // The role "maker" selects the maker's picture; any other role gets the game's icon.
    std::string body = "<div class=\"card\"><div class=\"row\"><img alt=\"\" width=\"96\" height=\"96\" "
                       "style=\"border-radius:22px;border:3px solid #6b3fa0\" src=\"" +
                       html(cx.addresses.store + (pg.role == "maker" ? "/images/maker.png" : "/images/quillow-bingo-150.png")) +
                       "\"><div><h1 id=\"page-name\">" +
                       html(pg.name) + "</h1><div class=\"muted\" id=\"like-count\">" + std::to_string(count) +
                       (count == 1 ? " person likes" : " people like") + " this</div></div></div><p>" + html(pg.about) +
                       "</p>";
    const std::string action = "/m/" + pg.id + "/like";
    if (who) {
        // The label shows the present state but the hidden field carries the opposite action, so
        // pressing "Liked" sends "unlike".
        const bool liked = cx.world.likes(who->id, pg.id);
        body += "<form method=\"post\" action=\"" + action + "\" class=\"row\"><input type=\"hidden\" name=\"action\" value=\"" +
                std::string(liked ? "unlike" : "like") + "\"><button id=\"like\" class=\"button " +
                (liked ? "liked" : "primary") + "\" type=\"submit\">" + (liked ? "&#10003; Liked" : "&#9829; Like") +
                "</button><span class=\"muted\">as " + html(who->name()) +
                "</span></form><p class=\"muted\">When you are done, go back to the game.</p>";
    } else {
        // Offers only "like", because before a person is chosen there is no telling whether they
        // like the page already.
        body += "<form method=\"post\" action=\"" + action +
                "\" class=\"row\"><input type=\"hidden\" name=\"action\" value=\"like\"><label for=\"player\">Who are "
                "you?</label><select id=\"player\" name=\"player\">";
        for (const auto& p : cx.world.people()) body += "<option value=\"" + p.id + "\">" + html(p.name()) + "</option>";
        body += "</select><button id=\"like\" class=\"button primary\" type=\"submit\">&#9829; Like</button></form>";
    }
    body += "</div>";
    sendPage(res, pg.name, body);
}

void personPage(Context& cx, const Person& p, httplib::Response& res) {
    std::string body = "<div class=\"card\"><div class=\"row\"><img alt=\"\" width=\"120\" height=\"120\" "
                       "style=\"border-radius:50%;border:3px solid #6b3fa0\" src=\"" +
                       html(pictureUrl(cx, p.id, 240)) + "\"><div><h1>" + html(p.name()) + "</h1><div class=\"muted\">" +
                       p.id + (cx.world.plays(p.id) ? " &middot; plays Quillow Bingo" : "") + "</div></div></div>";
    // Friends who play come first. The two lists stay apart so that the heading can add up their
    // sizes before the links are written.
    const auto playing = cx.world.friendsWhoPlay(p.id), others = cx.world.friendsNotPlaying(p.id);
    body += "<h2>Friends (" + std::to_string(playing.size() + others.size()) + ")</h2><div class=\"people\">";
    // Runs over pointers so that neither list is copied.
    for (const auto* list : {&playing, &others}) {
        for (const auto& f : *list) {
            body += "<a class=\"person\" href=\"/" + f.id + "\"><img alt=\"\" src=\"" + html(pictureUrl(cx, f.id, 96)) +
                    "\"><span>" + html(f.name()) + "</span></a>";
        }
    }
    body += "</div></div>";
    sendPage(res, p.name(), body);
}

// Returns markup that the record page inserts as it stands, so each recorded text must be escaped
// here. Which details are read depends on the kind and must match what was recorded under it.
std::string recordSummary(const Context& cx, const RecordEntry& e) {
    const json& d = e.details;
    // A detail that is missing or not a text reads as empty, which lets the optional lines of a
    // post drop out.
    auto str = [&d](const char* k) { return d.contains(k) && d[k].is_string() ? d[k].get<std::string>() : std::string(); };
    if (e.kind == "post") {
        std::string s = "<b>" + html(str("name")) + "</b>";
        if (!str("description").empty()) s += "<br>" + html(str("description"));
        if (!str("message").empty()) s += "<br>" + html(str("message"));
        if (!str("link").empty()) s += "<br><span class=\"muted\">" + html(str("link")) + "</span>";
        return s;
    }
    if (e.kind == "invite") {
        std::string names;
        // An invite must carry "to_names" as a list of texts; this read has no fallback as str
        // has. The separator goes before each name but the first.
        for (const auto& n : d["to_names"]) names += (names.empty() ? "" : ", ") + n.get<std::string>();
        return "&ldquo;" + html(str("message")) + "&rdquo;<br><span class=\"muted\">to " + html(names) + "</span>";
    }
    // The type of the default decides the type that is read, so int64_t{0} keeps large scores
    // whole.
    if (e.kind == "score") return "score " + std::to_string(d.value("score", int64_t{0}));
    if (e.kind == "push") {
        return "device " + html(str("hwid")) + " &middot; " + html(str("language")) + " &middot; timezone " +
               std::to_string(d.value("timezone", int64_t{0})) + " &middot; type " +
               std::to_string(d.value("device_type", 0)) + "<br><span class=\"muted\">token " + html(str("push_token")) +
               "</span>";
    }
    if (e.kind == "like" || e.kind == "unlike") return html(str("page"));
    if (e.kind == "login") return html(str("how"));
    (void)cx;
    // A kind without a case of its own appears as its raw JSON, so a newly added one is visible at
    // once.
    return html(d.dump());
}

}  // namespace

// The handlers hold `cx` by reference and may run at the same time on several threads. They keep
// nothing between requests themselves: sessions, likes, tokens and the record live in the world.
void addWebRoutes(httplib::Server& server, Context& cx) {
    // The start page links people as "/id" and pages as "/m/id"; showPage below answers both.
    server.Get("/", [&cx](const httplib::Request&, httplib::Response& res) {
        std::string body = "<div class=\"card\"><h1>Who is here</h1><p class=\"muted\">" +
                           std::to_string(cx.world.people().size()) +
                           " people. Open one to see their friends; the game logs in as one of them.</p><div "
                           "class=\"people\">";
        for (const auto& p : cx.world.people()) {
            body += "<a class=\"person\" href=\"/" + p.id + "\"><img alt=\"\" src=\"" + html(pictureUrl(cx, p.id, 96)) +
                    "\"><span>" + html(p.firstName) + "<br>" + html(p.lastName) + "</span></a>";
        }
        body += "</div></div><div class=\"card\"><h2>Pages</h2><ul>";
        for (const auto& pg : cx.world.pages()) body += "<li><a href=\"/m/" + pg.id + "\">" + html(pg.name) + "</a></li>";
        body += "</ul><p><a href=\"/devnet/record\">What the game sent</a></p></div>";
        sendPage(res, "quillow devnet", body);
    });

    // Nothing about the login is stored while the person chooses. The request's fields go into the
    // form as hidden inputs and come back with the POST.
    server.Get("/dialog/oauth", [&cx](const httplib::Request& req, httplib::Response& res) {
        if (!loginRequestValid(cx, req, res)) return;
        std::string body = "<div class=\"card\"><h1>Log in to Quillow Bingo</h1><p class=\"muted\">Choose who you are. "
                           "Quillow Bingo will see your name, your picture and your friends who play, and may post "
                           "your scores.</p><form method=\"post\" action=\"/dialog/oauth\">";
        for (const char* key : {"client_id", "redirect_uri", "state", "scope"}) {
            // The values come from the request and are escaped for the attribute; an absent one is
            // passed on as empty.
            body += "<input type=\"hidden\" name=\"" + std::string(key) + "\" value=\"" + html(param(req, key)) +
                    "\">";
        }
        body += "<div class=\"people\">";
        for (const auto& p : cx.world.people()) body += personButton(cx, p, "player", p.id);
        // A second submit button in the same form: pressing it sends "cancel" and no "player".
        body += "</div><div class=\"row\"><button id=\"cancel\" class=\"button secondary\" type=\"submit\" name=\"cancel\" "
                "value=\"1\">Cancel</button></div></form></div>";
        sendPage(res, "Log in to Quillow Bingo", body);
    });

    server.Post("/dialog/oauth", [&cx](const httplib::Request& req, httplib::Response& res) {
        // Checked afresh, since this POST can arrive without the form having been shown.
        if (!loginRequestValid(cx, req, res)) return;
        const std::string back = param(req, "redirect_uri");
        // param has decoded the state, so it is encoded again; a bare "&" in it would otherwise
        // split the query. It goes back with both outcomes, letting the application match the
        // answer to its request.
        const std::string state = "state=" + urlEncode(param(req, "state"));
        // Must come before the look-up of the player: a cancelled form names none and would end as
        // "Nobody chosen".
        if (hasParam(req, "cancel")) {
            seeOther(res, withQuery(back, "error=access_denied&error_reason=user_denied&error_description=" +
                                              urlEncode("The person cancelled the login.") + "&" + state));
            return;
        }
        const auto p = cx.world.person(param(req, "player"));
        if (!p) {
            problem(res, 400, "Nobody chosen", "Choose one of the people on the login page.");
            return;
        }
        const std::string token = cx.world.login(p->id, cx.lifetimes.shortToken);
        cx.world.record({cx.world.now(), "login", p->id, {{"how", "login page"}}});
        // The same choice also signs the browser in, so the like pages know the person without
        // asking.
        startSession(cx, res, p->id);
        // The answer travels in the query of the return address, with the lifetime in seconds.
        seeOther(res, withQuery(back, "access_token=" + urlEncode(token) +
                                          "&expires_in=" + std::to_string(cx.lifetimes.shortToken) + "&" + state));
    });

    // Gives the same kind of token and record entry as the login page, but with no redirect, state
    // or session cookie. Its errors have Graph's shape because a program reads them, not a person.
    server.Post("/devnet/login", [&cx](const httplib::Request& req, httplib::Response& res) {
        if (param(req, "client_id") != cx.world.app().appId) {
            graphError(res, 400, "Error validating application. Invalid application ID.", "OAuthException", 101);
            return;
        }
        const auto p = cx.world.person(param(req, "player"));
        if (!p) {
            graphError(res, 400, "(#100) player must be the id of one of the network's people", "OAuthException", 100);
            return;
        }
        const std::string token = cx.world.login(p->id, cx.lifetimes.shortToken);
        cx.world.record({cx.world.now(), "login", p->id, {{"how", "test player"}}});
        res.set_content("access_token=" + token + "&expires_in=" + std::to_string(cx.lifetimes.shortToken),
                        "text/plain; charset=UTF-8");
    });

    // Serves both address forms with one look-up: a page is tried first, then a person, so either
    // kind of id works under "/m/" and without it. If an id were both, the page would win.
    auto showPage = [&cx](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        if (const auto pg = cx.world.page(id)) likePage(cx, *pg, req, res);
        else if (const auto p = cx.world.person(id)) personPage(cx, *p, res);
        else problem(res, 404, "Not here", "The network has no page or person " + id + ".");
    };
    // The pattern must match the whole path, so "/m/12x" does not come here.
    server.Get(R"(/m/(\d{1,20}))", showPage);
    server.Get(R"(/(\d{1,20}))", showPage);

    // Page, person and action are checked in turn, and no like or record is written until all
    // three hold.
    server.Post(R"(/m/(\d{1,20})/like)", [&cx](const httplib::Request& req, httplib::Response& res) {
        const auto pg = cx.world.page(req.matches[1]);
        if (!pg) {
            problem(res, 404, "Not here", "The network has no such page.");
            return;
        }
        std::optional<Person> who;
        // A chosen player takes precedence over the cookie, so the form can change who the browser
        // is. An unknown id leaves `who` empty and is refused; it does not fall back to the
        // session.
        if (hasParam(req, "player")) {
            who = cx.world.person(param(req, "player"));
            if (who) startSession(cx, res, who->id);
        } else {
            who = browserPerson(cx, req);
        }
        if (!who) {
            problem(res, 400, "Who are you?", "Choose who you are on the page before liking it.");
            return;
        }
        const std::string action = param(req, "action");
        // The action is also stored as the kind of the record entry, where it selects the summary
        // and the tag colour, so other words must not get through.
        if (action != "like" && action != "unlike") {
            problem(res, 400, "Like or unlike?", "The form must say like or unlike.");
            return;
        }
        cx.world.setLike(who->id, pg->id, action == "like");
        cx.world.record({cx.world.now(), action, who->id, {{"page", pg->name}, {"page_id", pg->id}}});
        // Back to the page by GET, where count and button are read anew.
        seeOther(res, "/m/" + pg->id);
    });

    // Works without a game page too: the text is then empty and the button is left out.
    auto appPage = [&cx](const httplib::Request&, httplib::Response& res) {
        const auto game = cx.world.page(cx.world.app().gamePageId);
        std::string body = "<div class=\"card\"><div class=\"row\"><img alt=\"\" width=\"96\" height=\"96\" "
                           "style=\"border-radius:22px;border:3px solid #6b3fa0\" src=\"" +
                           html(cx.addresses.store + "/images/quillow-bingo-150.png") +
                           "\"><div><h1>Quillow Bingo</h1><div class=\"muted\">a game on the development "
                           "network</div></div></div><p>" +
                           html(game ? game->about : "") + "</p>";
        if (game) body += "<p><a class=\"button primary\" href=\"/m/" + game->id + "\">Visit the game's page</a></p>";
        body += "</div>";
        sendPage(res, "Quillow Bingo", body);
    };
    server.Get("/apps/application.php", appPage);
    server.Get("/appcenter/quillowbingo", appPage);

    server.Get("/devnet/record.json", [&cx](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& e : cx.world.recordEntries()) {
            // nlohmann reads this braced list of key and value pairs as an object. The details go
            // in as JSON, not as text, and the time stays a number.
            list.push_back({{"time", e.time}, {"kind", e.kind}, {"who", e.who}, {"details", e.details}});
        }
        res.set_content(list.dump(), "application/json; charset=UTF-8");
    });

    server.Get("/devnet/record", [&cx](const httplib::Request&, httplib::Response& res) {
        // A copy taken once, so the test for an empty record and the table agree even if entries
        // are added meanwhile.
        const auto entries = cx.world.recordEntries();
        std::string body = "<div class=\"card\"><h1>What the game sent</h1><p class=\"muted\">Posts, invites, scores, "
                           "push registrations, likes and logins, newest first. Network time " +
                           isoTime(cx.world.now()) + ".</p>";
        if (entries.empty()) {
            body += "<p>Nothing yet.</p>";
        } else {
            body += "<table><tr><th>When</th><th>What</th><th>Who</th><th></th></tr>";
            for (const auto& e : entries) {
                // An entry whose `who` matches no person is shown as a device.
                const auto p = cx.world.person(e.who);
                // The kind is both the label and the CSS class, which picks the colour from the
                // page's ".tag" rules.
                body += "<tr class=\"entry\"><td>" + isoTime(e.time) + "</td><td><span class=\"tag " + html(e.kind) +
                        "\">" + html(e.kind) + "</span></td><td>" + (p ? html(p->name()) : "a device") + "</td><td>" +
                        recordSummary(cx, e) + "</td></tr>";
            }
            body += "</table>";
        }
        body += "</div>";
        sendPage(res, "Record", body);
    });

    server.Get("/devnet/clock", [&cx](const httplib::Request&, httplib::Response& res) {
        res.set_content(json{{"now", cx.world.now()}, {"offset", cx.world.clockOffset()}}.dump(), "application/json");
    });
    // The value is handed on as sent, not added to the present offset. The other faces share this
    // world, so the change reaches them as well.
    server.Post("/devnet/clock", [&cx](const httplib::Request& req, httplib::Response& res) {
        const std::string v = param(req, "offset");
        char* end = nullptr;
        errno = 0;
        const long long offset = std::strtoll(v.c_str(), &end, 10);
        // The same test as for --clock-offset: "-60" and "0" pass, while "10m" stops at the "m"
        // and is refused, as are an empty text and a number too large.
        if (v.empty() || *end != '\0' || errno == ERANGE) {
            res.status = 400;
            res.set_content(json{{"error", "offset must be a whole number of seconds"}}.dump(), "application/json");
            return;
        }
        cx.world.setClockOffset(offset);
        // The time is read after the change, so the caller sees the clock it has just set.
        res.set_content(json{{"now", cx.world.now()}, {"offset", offset}}.dump(), "application/json");
    });
}

}  // namespace devnet
