#pragma once
// Scripts of timed commands for the headless runner, one per line ('#' starts a comment):
//   wait MS            let MS milliseconds of virtual time pass (in frames of 1000/60 ms); while
//                      suspended only the wall clock moves on, at once (the app is frozen)
//   tap X Y            touch down and up at content point (X, Y)
//   down X Y | move X Y | up X Y    the phases of a touch, one at a time
//   back               press and release the back key
//   key NAME           press and release a key by name
//   suspend | resume   the app goes to the background (frozen: its millisecond clock, timers and
//                      tweens stand still, nothing is drawn) and comes back
//   screenshot PATH    write the stage as PNG (relative to the screenshot folder)
//   print TEXT         write TEXT to the log
//   quit               stop here

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Headless;

struct ScriptCommand {
    std::string name;
    std::vector<double> numbers;
    std::string text;
    int line = 0;
};

struct ParsedScript {
    std::vector<ScriptCommand> commands;
    /// Empty when the script is good; else names the file, the line and what is wrong.
    std::string error;
};

/// Reads a whole script; `fileLabel` starts every error message.
ParsedScript parseScript(std::string_view text, const std::string& fileLabel);
/// Runs the commands on `runner` until "quit", the end, or the app asking to exit.
/// Answers false when a screenshot could not be written.
bool runScript(Headless& runner, const std::vector<ScriptCommand>& commands);

}  // namespace engine
