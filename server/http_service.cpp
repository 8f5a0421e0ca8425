#include "server/http_service.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace server {

namespace {

std::mutex gLogMutex;

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

LogLevel logLevelOf(const std::string& name) {
    if (name == "quiet") return LogLevel::quiet;
    if (name == "debug") return LogLevel::debug;
    return LogLevel::info;
}

void logLine(const std::string& line) {
    std::lock_guard lock(gLogMutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

HttpService::HttpService(Backend& backend, const ServerSettings& settings)
    : backend_(backend), level_(logLevelOf(settings.logLevel)), http_(std::make_unique<httplib::Server>()) {
    const std::size_t threads = static_cast<std::size_t>(settings.threads);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_read_timeout(settings.readTimeoutSeconds, 0);
    http_->set_write_timeout(settings.writeTimeoutSeconds, 0);
    http_->set_keep_alive_timeout(settings.keepAliveSeconds);
    http_->set_payload_max_length(Backend::kMaxBodyBytes);
    // Answers go out at once rather than waiting for the peer's acknowledgement.
    http_->set_tcp_nodelay(true);
    // A restarted server takes its port back at once, while connections of the previous one
    // still linger in TIME_WAIT (this does not let two servers listen on one port).
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    auto respond = [this](const httplib::Request& req, httplib::Response& res, IncomingRequest in,
                          std::chrono::steady_clock::time_point started) {
        Outgoing out = backend_.handle(in);
        res.status = out.httpStatus;
        res.set_content(out.body.dump(), "application/json");
        if (in.bodyTooLarge) res.set_header("Connection", "close");
        if (level_ == LogLevel::quiet) return;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        char timing[32];
        std::snprintf(timing, sizeof timing, "%.1fms", ms);
        std::string line = utcStamp() + " " + req.remote_addr + " " + req.method + " " +
                           (out.method.empty() ? "-" : out.method) + " " + std::to_string(out.code) +
                           " " + std::to_string(out.httpStatus) + " " + timing;
        if (!out.reason.empty()) line += " (" + out.reason + ")";
        if (level_ == LogLevel::debug && !out.detail.empty()) line += " [" + out.detail + "]";
        logLine(line);
    };

    // Form POSTs are read here, not by the HTTP library, so that the body limit is ours and
    // an oversized body gets the backend's own answer.
    http_->Post(".*", [respond](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
        const auto started = std::chrono::steady_clock::now();
        IncomingRequest in{req.method, req.path, req.get_header_value("Content-Type"), {}, false};
        const bool read = reader([&](const char* data, std::size_t length) {
            if (in.body.size() + length > Backend::kMaxBodyBytes) {
                in.bodyTooLarge = true;
                return false;
            }
            in.body.append(data, length);
            return true;
        });
        if (!read) in.bodyTooLarge = true;
        respond(req, res, std::move(in), started);
    });
    auto other = [respond](const httplib::Request& req, httplib::Response& res) {
        const auto started = std::chrono::steady_clock::now();
        respond(req, res, IncomingRequest{req.method, req.path, req.get_header_value("Content-Type"), req.body, false},
                started);
    };
    http_->Get(".*", other);
    http_->Put(".*", other);
    http_->Delete(".*", other);
    http_->Patch(".*", other);
    // What the library refuses before any handler runs (a body over the limit by its
    // Content-Length) still gets the envelope.
    http_->set_error_handler([respond](const httplib::Request& req, httplib::Response& res) {
        if (res.status != 413 || !res.body.empty()) return;  // ours answered already
        IncomingRequest in{req.method, req.path, req.get_header_value("Content-Type"), {}, true};
        respond(req, res, std::move(in), std::chrono::steady_clock::now());
    });
}

HttpService::~HttpService() = default;

int HttpService::bind(const std::string& host, int port) {
    if (port == 0) return http_->bind_to_any_port(host);
    return http_->bind_to_port(host, port) ? port : -1;
}

void HttpService::run() {
    if (!stopping_) http_->listen_after_bind();
    runReturned_ = true;
}

void HttpService::stop() {
    stopping_ = true;
    // The library's stop does nothing before its accept loop runs: wait for that (or for
    // run() to have given up) first.
    while (!http_->is_running() && !runReturned_) std::this_thread::yield();
    http_->stop();
}

}  // namespace server
