#pragma once
// The HTTP side of quillow-server: a cpp-httplib server that hands every request to the
// Backend, logs one line per request, and stops gracefully.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "server/backend.hpp"

namespace httplib {
class Server;
}

namespace server {

enum class LogLevel { quiet, info, debug };
LogLevel logLevelOf(const std::string& name);

/// Writes whole lines to standard error, one at a time.
void logLine(const std::string& line);

class HttpService {
public:
    HttpService(Backend& backend, const ServerSettings& settings);
    ~HttpService();

    /// Binds `host`:`port` (0 takes a free port); answers the port, or -1.
    int bind(const std::string& host, int port);
    /// Serves until stop(); answers when every request being served has finished.
    void run();
    /// Stops accepting; requests being served finish. Safe from any thread, also before run().
    void stop();

private:
    Backend& backend_;
    LogLevel level_;
    std::unique_ptr<httplib::Server> http_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> runReturned_{false};
};

}  // namespace server
