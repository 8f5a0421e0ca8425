#pragma once
// The command line of quillow-server.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/backend.hpp"

namespace server {

struct Options {
    std::string host;
    int port = 0;
    std::string database;  // a file path or a postgresql:// address
    std::vector<ApiKeyPair> keys;
    std::string graphUrl;
    std::optional<std::string> settingsFile;
    int64_t clockOffset = 0;
    std::optional<std::string> clockFile;
    bool help = false;
    bool printSettings = false;
};

struct OptionsResult {
    Options options;
    std::string error;  // empty on success
};

/// Reads argv; the defaults are the game's development settings.
OptionsResult parseOptions(int argc, char** argv);
std::string helpText();
/// $XDG_DATA_HOME/quillow-server/quillow.sqlite3 (or ~/.local/share/... without it).
std::string defaultDatabasePath();

}  // namespace server
