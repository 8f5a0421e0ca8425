#pragma once
// A one-answer web listener on a loopback port, for logins that finish in the system browser:
// the browser is sent back to http://127.0.0.1:<port>/<path>?... and this picks the answer up.
// Nothing blocks: poll() accepts and reads what has arrived, from the app's own thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class RedirectListener {
public:
    /// One request as the browser sent it.
    struct Request {
        std::string method;
        std::string path;
        /// The query as sent (after "?", not decoded).
        std::string rawQuery;
    };

    /// Listens on 127.0.0.1 on a free port. ok() is false when it cannot.
    RedirectListener();
    /// Closes the port and every connection.
    ~RedirectListener();
    RedirectListener(const RedirectListener&) = delete;
    RedirectListener& operator=(const RedirectListener&) = delete;

    bool ok() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    /// "http://127.0.0.1:<port>" + path.
    std::string address(const std::string& path) const;

    /// Accepts waiting connections and reads what they sent, without blocking. Answers the
    /// first whole GET request for `path`; requests for other paths (a browser's icon) are
    /// answered 404 and closed, and so is anything that is not a request or is too long.
    std::optional<Request> poll(const std::string& path);
    /// Answers the request poll() returned with an HTML page and closes its connection.
    void respond(int status, const std::string& html);
    /// Stops listening and drops every connection. Later polls answer nothing.
    void close();

private:
    struct Connection {
        int fd = -1;
        std::string received;
    };
    void answer(int fd, int status, const std::string& html);

    int listenFd_ = -1;
    int port_ = 0;
    std::vector<Connection> connections_;
    int answering_ = -1;
};

}  // namespace engine
