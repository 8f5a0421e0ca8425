#pragma once
// The desktop host: reads the command line, builds the platform (a window, or headless with a
// script), hands it to the game's start function and runs the frame loop until the app ends.
//
//   int main(int argc, char** argv) { return engine::runHost(argc, argv, startGame); }

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/autoplay.hpp"

namespace engine {

class Platform;

/// The game's entry point: builds the game on the platform and answers the object that holds
/// it (kept alive until the run ends, destroyed before the platform; may be null).
using StartFunction = std::function<std::shared_ptr<void>(Platform&)>;

/// The host's options as read from the command line.
struct HostOptions {
    bool help = false;
    bool headless = false;
    std::string device;          ///< --device NAME (empty: the simulator)
    std::string dataDir;         ///< --data-dir DIR
    std::string script;          ///< --script FILE
    std::string screenshotDir;   ///< --screenshot-dir DIR
    std::string resourceDir;     ///< --resource-dir DIR (the folder holding assets/)
    std::string devicesDir;      ///< --devices-dir DIR
    std::string renderer = "auto";  ///< --renderer auto|software|accelerated
    std::optional<uint64_t> seed;   ///< --seed N
    bool autoplay = false;          ///< --autoplay [N]
    std::optional<int64_t> autoplayGames;  ///< its N (absent: without end)
    std::string error;           ///< set when the command line is wrong
};

/// Parses the arguments after the program name.
HostOptions parseHostOptions(const std::vector<std::string>& args);
/// The --help text, one line per entry.
std::vector<std::string> hostHelp();
/// Runs the game; answers the process's exit code (0 for a normal end, 1 when it cannot run,
/// 2 for a wrong command line, profile or script). `autoplay` makes the stand-in player that
/// --autoplay runs beside the game.
int runHost(int argc, char** argv, const StartFunction& start, const AutoplayFactory& autoplay = {});

}  // namespace engine
