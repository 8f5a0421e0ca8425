/*
 * Asks the Graph who an access token belongs to and collects that player's friend ids page by
 * page. check() starts with the outcome unavailable and sets ok only as its last step; its get
 * helper records refused or unavailable itself, so the code after a failed call just returns.
 * identity may be partly filled when the outcome is not ok, so callers must look at the outcome
 * first. splitOrigin() keeps the page walk on the configured host.
 */
#include "server/graph.hpp"

#include <httplib.h>

#include <cctype>

#include <nlohmann/json.hpp>

namespace server {

namespace {

using Json = nlohmann::json;

std::string encode(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // unsigned char matters: a negative char is undefined for std::isalnum and would index outside
    // kDigits after the shift. A space becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// A Graph id as text: the Graph sends texts; a bare whole number is taken as its digits.
std::optional<std::string> idOf(const Json& value) {
    if (value.is_string() && !value.get<std::string>().empty()) return value.get<std::string>();
    if (value.is_number_unsigned() || value.is_number_integer()) return value.dump();
    return std::nullopt;
}

std::string textOf(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool splitOrigin(const std::string& url, std::string& origin, std::string& rest) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::string name = url.substr(0, scheme);
    if (name != "http" && name != "https") return false;
    // A query may follow the host directly: host?page=2 splits into the origin and, once the slash
    // is added below, "/?page=2".
    const std::size_t path = url.find_first_of("/?", scheme + 3);
    origin = url.substr(0, path);
    rest = path == std::string::npos ? "/" : url.substr(path);
    if (rest.front() == '?') rest = "/" + rest;
    // False when nothing stands between the scheme and the path, that is, when there is no host.
    return origin.size() > scheme + 3;
}

GraphClient::GraphClient(std::string baseUrl, int timeoutSeconds, int maxFriendPages)
    : baseUrl_(std::move(baseUrl)), timeoutSeconds_(timeoutSeconds), maxFriendPages_(maxFriendPages) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

GraphCheck GraphClient::check(const std::string& accessToken) const {
    GraphCheck out;
    httplib::Client client(baseUrl_);
    client.set_connection_timeout(timeoutSeconds_, 0);
    client.set_read_timeout(timeoutSeconds_, 0);
    client.set_write_timeout(timeoutSeconds_, 0);
    client.set_keep_alive(true);

    // One GET; answers the decoded object, or sets the outcome and answers nothing.
    auto get = [&](const std::string& pathAndQuery) -> std::optional<Json> {
        auto res = client.Get(pathAndQuery);
        if (!res) {
            out.outcome = GraphCheck::Outcome::unavailable;
            out.reason = "Graph not reachable (" + httplib::to_string(res.error()) + ")";
            return std::nullopt;
        }
        // With exceptions off, text that is not JSON gives a discarded value, which is not an
        // object and so ends as unavailable below.
        Json body = Json::parse(res->body, nullptr, false);
        // Tested before the status, because an error object sent with status 400 means a refusal
        // and not an outage.
        if (body.is_object() && body.contains("error")) {
            out.outcome = GraphCheck::Outcome::refused;
            out.reason = "Graph refused the access token";
            return std::nullopt;
        }
        if (res->status != 200 || !body.is_object()) {
            out.outcome = GraphCheck::Outcome::unavailable;
            out.reason = "Graph answered status " + std::to_string(res->status) + " without its form";
            return std::nullopt;
        }
        return body;
    };

    const std::string token = encode(accessToken);
    auto me = get("/me?fields=id,first_name,last_name&access_token=" + token);
    if (!me) return out;
    auto id = idOf(me->value("id", Json()));
    if (!id) {
        // outcome still holds its default here, unavailable.
        out.reason = "Graph's /me has no id";
        return out;
    }
    out.identity.id = *id;
    out.identity.firstName = textOf(*me, "first_name");
    out.identity.lastName = textOf(*me, "last_name");

    std::string next = "/me/friends?access_token=" + token;
    // Reaching maxFriendPages_ is not a failure: the ids gathered so far are kept and the outcome
    // is ok. A page that fails ends the whole check instead.
    for (int page = 0; page < maxFriendPages_ && !next.empty(); ++page) {
        auto friends = get(next);
        if (!friends) return out;
        auto data = friends->find("data");
        if (data == friends->end() || !data->is_array()) {
            out.outcome = GraphCheck::Outcome::unavailable;
            out.reason = "Graph's friends answer has no data list";
            return out;
        }
        for (const Json& entry : *data) {
            if (!entry.is_object()) continue;
            if (auto friendId = idOf(entry.value("id", Json()))) out.identity.friendIds.push_back(*friendId);
        }
        // Cleared first, so that a page without a usable link ends the loop.
        next.clear();
        auto paging = friends->find("paging");
        if (paging != friends->end() && paging->is_object()) {
            auto link = paging->find("next");
            if (link != paging->end() && link->is_string()) {
                // Only pages on the Graph host we were given are followed.
                std::string origin, rest;
                // The comparison is exact, which works because the constructor strips trailing
                // slashes from baseUrl_. rest keeps the link's own query, as the token is not
                // added again here.
                if (splitOrigin(link->get<std::string>(), origin, rest) && origin == baseUrl_) {
                    next = rest;
                }
            }
        }
    }
    out.outcome = GraphCheck::Outcome::ok;
    return out;
}

}  // namespace server
