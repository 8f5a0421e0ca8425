// Load benchmark of quillow-server: a seeded database of players and friends, and a loopback
// load of the weekly table (getHighScoresWithTimeNoNewScore) and of saves
// (saveScoreWithTime) in the game's own request form: signed, a fresh salt each, sessions.
//
//   bench-server --db FILE|postgresql://... --seed                 seeds (once) and exits
//   bench-server --db ... --cores 0 --rate 1000 --seconds 10       an open-loop load
//   bench-server --db ... --cores 0-3 --max --seconds 10           as fast as it answers
//
// The server runs as a child pinned with taskset to --cores; the load comes from this
// process (pinned to --client-cores). Latencies of the open-loop load count from when each
// request was due, so a server that falls behind shows it.

#include <httplib.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/crypto.hpp"
#include "server/database.hpp"
#include "server/quillow_dev_defaults.hpp"
#include "server/weeks.hpp"

// Turns command-line options into one of two jobs on the same database. Seeding fills the players,
// friends and scores tables once and renews the sessions at each call; the load starts the server
// as a child, reads its port from its log, sends signed requests from one thread per connection
// and prints a single result line. The two jobs meet only through the database and the session
// tokens, which both derive from player ids, so a load needs an earlier seeding with at least as
// many sessions. Worker threads share a salt counter and, under a mutex, the list of samples.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string db;
    bool seed = false;
    int players = 100000;
    int friends = 150;
    // Serves both jobs: seeding creates tokens for ids 1 to this number and a load draws its ids
    // from the same range. It must not exceed the number of players, since each session is bound
    // to a player id.
    int sessions = 20000;
    std::string cores = "0";
    // The default lies apart from the server's default core, so the load does not take time from
    // what it measures.
    std::string clientCores = "8-11";
    // Requests per second over all connections together; unused with --max.
    double rate = 1000;
    bool max = false;
    // Includes a first second of warm-up that is left out of the figures, so a run has to last
    // longer than one second.
    double seconds = 10;
    // One thread and one kept-alive connection each. A worker waits for its answer before it sends
    // again, so this is also the most requests in flight at once.
    int connections = 16;
    std::string label;
    std::string settings;   // the server's --settings, when given
    std::string serverLog;  // where the server's request lines go (default: dropped)
};

// Wall-clock seconds for stored and sent times; Clock is steady, has no fixed epoch and serves
// only to measure intervals.
int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The token follows from the id alone, so nothing has to be handed from the seeding to the load.
// The database holds its SHA-256 and requests carry the token itself; a change here calls for a
// new seeding.
std::string sessionToken(int64_t id) { return server::md5Hex("bench-session-" + std::to_string(id)); }

// The large tables are written only when there are fewer players than asked for, while sessions
// are replaced every time. Scores therefore stay in the week of the first seeding.
void seed(const Options& o) {
    using server::db::Sql;
    auto database = server::db::Database::open(o.db, {.maxConnections = 1});
    auto c = database->acquire();
    const auto count = c->run(Sql{"bench_count", "SELECT COUNT(*) FROM players"});
    const int64_t now = unixNow();
    if (count.front().integer(0) >= o.players) {
        std::cerr << "bench-server: " << database->describe() << " is seeded already\n";
    } else {
        const auto started = Clock::now();
        const std::string n = std::to_string(o.players);
        const std::string t = std::to_string(now);
        server::db::transaction(*c, true, [&] {
            // The recursive query counts from 1 to n inside the database, so no rows are sent from
            // here. Player i gets fbuid 100000000000000 + i, and the friends statement relies on
            // row ids running from 1 to n as well: with n = 100000, player 1 and j = 1 give (1 +
            // 661) % 100000 + 1 = 663, the fbuid ending in 663.
            c->script(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
                ") INSERT INTO players (fbuid, first_name, last_name, num_coins, num_plays, total_plays, "
                "play_timestamp, infinite_plays, ads_removed, has_rated, liked_us, liked_game, connect_rewarded, "
                "last_install_reward, created_at, updated_at) SELECT CAST(100000000000000 + i AS TEXT), 'Player', "
                "CAST(i AS TEXT), 100, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, " + t + ", " + t + " FROM n");
            // Each player's friends: 150 others, spread over the whole population.
            c->script("WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < " +
                      std::to_string(o.friends) +
                      ") INSERT INTO friends (player_id, friend_fbuid) SELECT p.id, "
                      "CAST(100000000000000 + ((p.id + k.j * 661) % " + n + ") + 1 AS TEXT) FROM players p, k");
            // Seven in ten players have a best this week.
            c->script("INSERT INTO scores (player_id, week, high_score, high_score_time) SELECT id, " +
                      std::to_string(server::weekOf(now)) + ", (id * 7919) % 1000000 + 1, " + t +
                      " - (id % 3600) FROM players WHERE id % 10 < 7");
        });
        // Refreshes the planner's statistics after the bulk insert, so that a load started right
        // away is not planned on outdated row counts.
        if (database->dialect() == server::db::Dialect::postgresql) c->script("ANALYZE");
        std::cerr << "bench-server: seeded " << o.players << " players with " << o.friends << " friends each in "
                  << std::chrono::duration<double>(Clock::now() - started).count() << " s\n";
    }
    // Sessions of the first players, bound to them, fresh as of now.
    server::db::transaction(*c, true, [&] {
        // Both tables are emptied whole. The tokens are the same at each seeding, so old rows
        // would otherwise stand beside their own duplicates.
        c->run(Sql{"bench_clear_sessions", "DELETE FROM sessions"});
        c->run(Sql{"bench_clear_salts", "DELETE FROM salts"});
        for (int64_t id = 1; id <= o.sessions; ++id) {
            // Five values fill six columns: $5 is both created_at and last_seen.
            c->run(Sql{"bench_session",
                       "INSERT INTO sessions (token_hash, api_key, player_id, access_hash, created_at, last_seen) "
                       "VALUES ($1, $2, $3, $4, $5, $5)"},
                   {server::sha256Hex(sessionToken(id)), std::string(kDevApiKey), id, server::sha256Hex("bench"), now});
        }
    });
}

struct Sample {
    bool save;
    // Milliseconds from when the request was due, not from when it was sent.
    double ms;
    bool ok;
};

// Sorts its own copy and takes the element at p times the size: for 10 values p = 0.5 gives index
// 5, the sixth smallest. The index is capped at the last element, and an empty list gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

// Accepts the list form of taskset: "0-2,5" sets cores 0, 1 and 2, then 5. The mask applies to the
// calling thread and is inherited by threads it starts later, so this has to run before the
// workers are created.
void pinTo(const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < cores.size()) {
        std::size_t comma = cores.find(',', at);
        if (comma == std::string::npos) comma = cores.size();
        const std::string part = cores.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        const int first = std::stoi(part.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        for (int c = first; c <= last; ++c) CPU_SET(c, &set);
        at = comma + 1;
    }
    sched_setaffinity(0, sizeof set, &set);
}

// Returns 1 when the server does not start or closes its log without naming a port. Failed
// requests do not change the result; they only show in the printed error count.
int run(const Options& o) {
    // The server, pinned.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Port 0 lets the system choose a free port, which is why the port has to be read back from
    // the log. taskset replaces itself with the server, so the pid from the spawn is the server's
    // own and SIGTERM reaches it directly.
    std::vector<std::string> args = {"taskset", "-c", o.cores, QUILLOW_SERVER_BINARY, "--listen", "127.0.0.1:0",
                                     "--db", o.db};
    if (!o.settings.empty()) {
        args.push_back("--settings");
        args.push_back(o.settings);
    }
    // Points into the strings of args, which must not change from here until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "taskset", &actions, nullptr, argv.data(), environ) != 0) {
        std::cerr << "bench-server: cannot start the server\n";
        return 1;
    }
    // The parent's copy of the write end has to go, or reading would never meet the end of the
    // file after the server exits and the drain thread could not be joined.
    close(fds[1]);
    FILE* err = fdopen(fds[0], "r");
    int port = 0;
    char line[4096];
    static const std::regex kListening("listening on [^ ]*:([0-9]+)");
    while (fgets(line, sizeof line, err)) {
        std::cmatch m;
        if (std::regex_search(line, m, kListening)) {
            port = std::stoi(m[1]);
            break;
        }
        std::cerr << line;
    }
    if (!port) return 1;
    // Its request lines go on being written (the server's work includes them) and are dropped.
    std::thread drain([err, logPath = o.serverLog] {
        FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
        char buffer[65536];
        std::size_t n;
        // Reads through the same FILE as the port search, so lines already buffered there are not
        // lost. Without this reading the pipe would fill up and the server would block on writing
        // its log.
        while ((n = fread(buffer, 1, sizeof buffer, err)) > 0) {
            if (log) std::fwrite(buffer, 1, n, log);
        }
        if (log) std::fclose(log);
    });

    pinTo(o.clientCores);
    // Salts go on from a random point: a session keeps the salts of the last ten minutes,
    // runs before this one included.
    std::atomic<int64_t> salt{static_cast<int64_t>(std::random_device{}() % 9999999)};
    // Guards samples. Each worker takes it once, after its last request, so locking does not
    // disturb the measurement.
    std::mutex mutex;
    std::vector<Sample> samples;
    // The short lead gives the threads time to start before the first request is due.
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const auto warm = start + std::chrono::seconds(1);
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    const int64_t week = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < o.connections; ++w) {
        workers.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30, 0);
            // A fixed seed per worker repeats the same sequence of draws from run to run, while
            // the workers differ from one another.
            std::mt19937_64 random(static_cast<uint64_t>(w) * 7919 + 1);
            std::uniform_int_distribution<int64_t> player(1, o.sessions);
            std::vector<Sample> mine;
            // With 16 connections and a rate of 1000 this is 0.016 s.
            const double interval = static_cast<double>(o.connections) / o.rate;  // seconds per request of this worker
            for (int64_t j = 0;; ++j) {
                Clock::time_point due;
                if (o.max) {
                    due = Clock::now();
                } else {
                    // The w / connections part staggers the workers: at 16 connections and rate
                    // 1000, worker 3 is due at 3 ms, 19 ms, 35 ms, and all together send one
                    // request each millisecond. Times come from the schedule, not from the last
                    // answer, so a late worker finds its due time past and sends at once until it
                    // has caught up.
                    due = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>((static_cast<double>(j) + static_cast<double>(w) / o.connections) * interval));
                    std::this_thread::sleep_until(due);
                }
                if (due >= end) break;
                // Each worker alternates the two requests, and neighbouring workers start with
                // different ones, which keeps the mix at about half and half.
                const bool save = (j + w) % 2 == 1;
                const int64_t id = player(random);
                // The shared counter gives each request its own salt from 1 to 9999999, across all
                // workers, until it wraps: 9999998 gives 9999999 and 9999999 gives 1.
                const std::string s = std::to_string(salt.fetch_add(1) % 9999999 + 1);
                // The signature covers the secret and the salt but no parameters, so these can be
                // appended afterwards.
                std::string body = "hashedKey=" + server::md5Hex(std::string(kDevSecretKey) + s) + "&salt=" + s +
                                   "&deviceType=7&bindingVersion=0.1&sessionToken=" + sessionToken(id);
                const char* method = save ? "saveScoreWithTime" : "getHighScoresWithTimeNoNewScore";
                if (save) {
                    // Scores run from 1 to 2000000 and seeded bests only to 1000000, so about half
                    // of the saves lie above every seeded best.
                    body += "&params[highScore]=" + std::to_string(random() % 2000000 + 1) +
                            "&params[highScoreTime]=" + std::to_string(unixNow());
                } else {
                    body += "&params[weekNumber]=" + std::to_string(week);
                }
                const std::string path = std::string("/b2.2/") + kDevApiKey + "/" + method + ".json";
                auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
                const auto done = Clock::now();
                // A transport failure leaves res empty, so it is tested before the status. The
                // body counts too, since an answer can have status 200 without the response code
                // 1.
                bool ok = res && res->status == 200 && res->body.find("\"responseCode\":1") != std::string::npos;
                // Selected by due time, so a request due during warm-up stays out even when its
                // answer comes later.
                if (due >= warm) mine.push_back({save, std::chrono::duration<double, std::milli>(done - due).count(), ok});
            }
            std::lock_guard lock(mutex);
            samples.insert(samples.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : workers) t.join();
    kill(pid, SIGTERM);
    int status = 0;
    // The drain thread goes on reading while the server shuts down, so its last log lines cannot
    // block the exit; only then is the thread joined and the stream closed.
    waitpid(pid, &status, 0);
    drain.join();
    fclose(err);

    std::vector<double> table, saves, all;
    int errors = 0;
    for (const Sample& s : samples) {
        (s.save ? saves : table).push_back(s.ms);
        all.push_back(s.ms);
        errors += s.ok ? 0 : 1;
    }
    // Matches the warm-up cut: 10 seconds at a rate of 1000 leave 9000 samples over 9 seconds,
    // printed as 1000 req/s. Failed requests are among them, in the percentiles too.
    const double measured = o.seconds - 1.0;
    std::printf("%-28s %-6s %9.0f req/s  table p50 %6.2f ms p99 %7.2f ms  save p50 %6.2f ms p99 %7.2f ms  "
                "errors %d\n",
                o.label.c_str(), o.max ? "max" : std::to_string(static_cast<int>(o.rate)).c_str(),
                static_cast<double>(all.size()) / measured, percentile(table, 0.5), percentile(table, 0.99),
                percentile(saves, 0.5), percentile(saves, 0.99), errors);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option; a missing value ends
        // the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--db") o.db = next();
        else if (a == "--seed") o.seed = true;
        else if (a == "--players") o.players = std::stoi(next());
        else if (a == "--friends") o.friends = std::stoi(next());
        else if (a == "--sessions") o.sessions = std::stoi(next());
        else if (a == "--cores") o.cores = next();
        else if (a == "--client-cores") o.clientCores = next();
        else if (a == "--rate") o.rate = std::stod(next());
        else if (a == "--max") o.max = true;
        else if (a == "--seconds") o.seconds = std::stod(next());
        else if (a == "--connections") o.connections = std::stoi(next());
        else if (a == "--label") o.label = next();
        else if (a == "--settings") o.settings = next();
        else if (a == "--server-log") o.serverLog = next();
        else {
            std::cerr << "usage: bench-server --db FILE|postgresql://... [--seed] [--players N] [--friends N] "
                         "[--cores LIST] [--client-cores LIST] [--rate R | --max] [--seconds S] [--connections N] "
                         "[--label TEXT]\n";
            return 2;
        }
    }
    if (o.db.empty()) {
        std::cerr << "bench-server: --db is needed\n";
        return 2;
    }
    if (o.label.empty()) o.label = std::string(server::db::isPostgresUrl(o.db) ? "PostgreSQL" : "SQLite") + " cores " + o.cores;
    try {
        // Seeding takes precedence: load options given along with --seed have no effect.
        if (o.seed) {
            seed(o);
            return 0;
        }
        return run(o);
    } catch (const std::exception& e) {
        std::cerr << "bench-server: " << e.what() << "\n";
        return 1;
    }
}
