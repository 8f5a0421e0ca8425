#include "server/options.hpp"

#include <cstdlib>

#include "server/clock.hpp"
#include "server/graph.hpp"
#include "server/quillow_dev_defaults.hpp"

namespace server {

namespace {

bool isKeyText(const std::string& s) {
    if (s.empty() || s.size() > 256) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/quillow-server/quillow.sqlite3";
}

std::string helpText() {
    return std::string(
               "Usage: quillow-server [options]\n"
               "\n"
               "The game's backend: answers the game's signed form POSTs on\n"
               "/b2.2/<api key>/<method>.json with the JSON envelope the game reads.\n"
               "\n"
               "Options:\n"
               "  --listen HOST:PORT     where to listen (default " kDevBackendHost ":") +
           std::to_string(kDevBackendPort) +
           ").\n"
           "                         Port 0 takes a free port; the start-up line names it.\n"
           "  --db FILE              SQLite database file (default\n"
           "                         $XDG_DATA_HOME/quillow-server/quillow.sqlite3).\n"
           "  --db postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
           "                         PostgreSQL instead; several servers may share it.\n"
           "  --api-key KEY:SECRET   an application's API key and secret key; repeatable\n"
           "                         (default: the pair of the game's development settings).\n"
           "  --graph-url URL        the social network's Graph address, where access tokens\n"
           "                         are checked (default " kDevGraphUrl ").\n"
           "  --settings FILE        JSON settings: the gameSettings handed out, plays,\n"
           "                         rewards, store link, ad providers, session idle time,\n"
           "                         time-outs, threads, log level (see --print-settings).\n"
           "  --clock-offset SECONDS add SECONDS (may be negative) to the system clock for\n"
           "                         everything the server does with time: getServerTime,\n"
           "                         week numbers, score times, session idle time.\n"
           "  --clock-file FILE      read the clock from FILE instead, on every request:\n"
           "                         an offset in seconds (\"-3600\"), or \"@\" and a UTC time\n"
           "                         at which the clock stands still (\"@1767787200\").\n"
           "                         Rewrite FILE to move the running server's clock (for\n"
           "                         tests of a week's end). Without the file, or when it\n"
           "                         holds neither, --clock-offset applies.\n"
           "  --print-settings       print the default settings as JSON and exit.\n"
           "  --help                 print this text and exit.\n"
           "\n"
           "Logs one line per request on standard error (time, peer, method, answer code,\n"
           "HTTP status, milliseconds); never a key, token or salt. SIGTERM or SIGINT stops\n"
           "it: requests being served finish, no new ones start, the database is closed.\n";
}

OptionsResult parseOptions(int argc, char** argv) {
    OptionsResult r;
    Options& o = r.options;
    o.host = kDevBackendHost;
    o.port = kDevBackendPort;
    o.graphUrl = kDevGraphUrl;
    o.database = defaultDatabasePath();
    bool keysGiven = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                r.error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--print-settings") {
            o.printSettings = true;
        } else if (arg == "--listen") {
            if (!value(v)) return r;
            const std::size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                r.error = "--listen takes HOST:PORT";
                return r;
            }
            o.host = v.substr(0, colon);
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') {
                o.host = o.host.substr(1, o.host.size() - 2);
            }
            auto port = parseSeconds(v.substr(colon + 1));
            if (!port || *port < 0 || *port > 65535) {
                r.error = "--listen: the port must be from 0 to 65535";
                return r;
            }
            o.port = static_cast<int>(*port);
        } else if (arg == "--db") {
            if (!value(o.database)) return r;
            if (o.database.empty()) {
                r.error = "--db needs a file or a postgresql:// address";
                return r;
            }
        } else if (arg == "--api-key") {
            if (!value(v)) return r;
            const std::size_t colon = v.find(':');
            ApiKeyPair pair{v.substr(0, colon), colon == std::string::npos ? "" : v.substr(colon + 1)};
            if (!isKeyText(pair.apiKey) || !isKeyText(pair.secretKey)) {
                r.error = "--api-key takes KEY:SECRET (letters, digits, - and _)";
                return r;
            }
            if (!keysGiven) o.keys.clear();
            keysGiven = true;
            o.keys.push_back(std::move(pair));
        } else if (arg == "--graph-url") {
            if (!value(o.graphUrl)) return r;
            std::string origin, rest;
            if (!splitOrigin(o.graphUrl, origin, rest) || (rest != "/" && !rest.empty())) {
                r.error = "--graph-url takes http(s)://HOST[:PORT]";
                return r;
            }
            o.graphUrl = origin;
        } else if (arg == "--settings") {
            if (!value(v)) return r;
            o.settingsFile = v;
        } else if (arg == "--clock-offset") {
            if (!value(v)) return r;
            auto offset = parseSeconds(v);
            if (!offset) {
                r.error = "--clock-offset takes a whole number of seconds";
                return r;
            }
            o.clockOffset = *offset;
        } else if (arg == "--clock-file") {
            if (!value(v)) return r;
            o.clockFile = v;
        } else {
            r.error = "unknown option " + arg + " (see --help)";
            return r;
        }
    }
    if (!keysGiven) o.keys.push_back({kDevApiKey, kDevSecretKey});
    return r;
}

}  // namespace server
