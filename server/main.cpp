// quillow-server: the game's backend. See --help and docs/server.md.

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "server/backend.hpp"
#include "server/clock.hpp"
#include "server/database.hpp"
#include "server/graph.hpp"
#include "server/http_service.hpp"
#include "server/options.hpp"
#include "server/settings.hpp"

namespace {

int fail(const std::string& message) {
    server::logLine("quillow-server: " + message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace server;
    OptionsResult parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) return fail(parsed.error);
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << helpText();
        return 0;
    }

    ServerSettings settings;
    if (options.settingsFile) {
        std::ifstream in(*options.settingsFile);
        if (!in) return fail("cannot read the settings file " + *options.settingsFile);
        std::stringstream text;
        text << in.rdbuf();
        SettingsResult read = parseSettings(text.str());
        if (!read.error.empty()) return fail(*options.settingsFile + ": " + read.error);
        settings = read.settings;
    }
    if (options.printSettings) {
        std::cout << settingsAsJson(settings).dump(2) << "\n";
        return 0;
    }

    // Signals are taken by one thread of our own; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<db::Database> database;
    try {
        database = db::Database::open(
            options.database,
            db::OpenOptions{.busyTimeoutMs = settings.sqliteBusyTimeoutMs,
                            .synchronousFull = settings.sqliteSynchronous == "full",
                            .maxConnections = static_cast<std::size_t>(settings.databaseConnections)});
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    ServerClock clock(options.clockOffset,
                      options.clockFile ? std::optional<std::filesystem::path>(*options.clockFile)
                                        : std::nullopt);
    GraphClient graph(options.graphUrl, settings.graphTimeoutSeconds, settings.maxFriendPages);
    Backend backend(*database, clock, graph, settings, options.keys);
    HttpService http(backend, settings);

    const int port = http.bind(options.host, options.port);
    if (port <= 0) return fail("cannot listen on " + options.host + ":" + std::to_string(options.port));

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    std::thread signals([&] {
        int which = 0;
        sigwait(&stopSignals, &which);
        logLine(std::string("quillow-server: ") + (which == SIGTERM ? "SIGTERM" : "SIGINT") +
                ", stopping once the requests being served have finished");
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        http.stop();
    });
    // Old salts and idle sessions are swept once a minute.
    std::thread sweeper([&] {
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, std::chrono::seconds(60), [&] { return stopping; })) {
            lock.unlock();
            try {
                backend.sweep();
            } catch (const std::exception& e) {
                logLine(std::string("quillow-server: sweep failed: ") + e.what());
            }
            lock.lock();
        }
    });

    logLine("quillow-server: listening on " + options.host + ":" + std::to_string(port) + " (" +
            database->describe() + ", schema " + std::to_string(database->schemaVersion()) +
            ", Graph " + options.graphUrl + ", clock offset " + std::to_string(clock.offset()) + " s)");
    http.run();
    signals.join();
    sweeper.join();
    database.reset();
    logLine("quillow-server: stopped");
    return 0;
}
