#pragma once
// Asynchronous HTTP(S) on libcurl's multi interface. Nothing happens on another thread: the
// frame loop calls poll(), which moves the transfers along and delivers finished ones.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// One request. Create it with designated initialisers: `{.method = "POST", .url = u, .body = b}`.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    /// Sent as given, in order ("Name", "value").
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// The whole transfer must finish within this many milliseconds (connecting included).
    int timeoutMs = 15000;
    /// When set, the response body goes to this file instead of `HttpResponse::body`.
    std::optional<std::filesystem::path> downloadTo;
    /// The largest body (as it arrives, after any decompression) taken, in memory or to the
    /// file; a larger one fails with an error and leaves nothing behind. Each kind of request
    /// sets a limit that fits its answers: parsed JSON takes many times its text in memory.
    size_t maxBodyBytes = kDefaultMaxBodyBytes;

    static constexpr size_t kDefaultMaxBodyBytes = 1u << 20;
};

/// The outcome of a request. A transport failure (refused, unreachable, time-out, TLS, a body
/// larger than the request's maxBodyBytes, a download that could not be written) sets `isError`; any HTTP status, 404 and
/// 500 included, is a response with that status and no error.
struct HttpResponse {
    bool isError = false;
    std::string errorMessage;
    long status = 0;
    /// The body text (empty for downloads).
    std::string body;
    /// For a successful download: the file written.
    std::optional<std::filesystem::path> downloadedTo;
};

class Http {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    /// Certificates are checked against the system's authorities, or only against those in
    /// the PEM file `caBundle` when given (a backend of our own with its own authority).
    explicit Http(std::optional<std::filesystem::path> caBundle = std::nullopt);
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    /// Starts `request`; `done` is called exactly once, from a later poll() or wait() on the
    /// calling thread, never from inside send() (also when the request fails at once). Answers
    /// the request's id (never 0). Certificates and host names are always verified.
    uint64_t send(HttpRequest request, Completion done);
    /// Abandons a request: its completion is never called and a partial download is removed.
    /// Unknown or finished ids are ignored.
    void cancel(uint64_t id);
    /// Moves transfers along without blocking and delivers every finished completion.
    void poll();
    /// True while a request is in flight or a completion is waiting to be delivered.
    bool busy() const;
    /// Blocks on the transfers' sockets for at most `maxMs` milliseconds (less when something
    /// happens), then polls. For the headless runner and tests.
    void wait(int maxMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
