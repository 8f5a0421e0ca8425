#pragma once
// Checks a player's access token with the social network's Graph host, the way a server does:
// GET /me for who the token belongs to, GET /me/friends (following paging.next) for whom
// the weekly table is shared with.

#include <string>
#include <vector>

namespace server {

struct GraphIdentity {
    std::string id;
    std::string firstName;
    std::string lastName;
    std::vector<std::string> friendIds;
};

struct GraphCheck {
    enum class Outcome {
        ok,
        refused,     // the Graph answered that the token is not valid
        unavailable  // no answer, a time-out, or an answer that is not the Graph's form
    } outcome = Outcome::unavailable;
    GraphIdentity identity;
    std::string reason;  // for the log; never carries the token
};

class GraphClient {
public:
    /// `baseUrl` is scheme://host[:port]; `timeoutSeconds` bounds each request.
    GraphClient(std::string baseUrl, int timeoutSeconds, int maxFriendPages);

    GraphCheck check(const std::string& accessToken) const;
    const std::string& baseUrl() const { return baseUrl_; }

private:
    std::string baseUrl_;
    int timeoutSeconds_;
    int maxFriendPages_;
};

/// Splits "scheme://host[:port]" off `url`; false when `url` has another form.
bool splitOrigin(const std::string& url, std::string& origin, std::string& rest);

}  // namespace server
