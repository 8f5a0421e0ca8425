// Fuzz target of the headless runner's scripts: parseScript either refuses a script with one
// message naming the file and the line, or gives commands of known names, each with the
// numbers its name takes (finite, a wait never negative), in the order of their lines. A
// script that parses then runs on a headless platform, its screenshots left out (they write
// where the script says) and its waits held to a few seconds of virtual time in all.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/app/headless.hpp"
#include "engine/app/script.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    fuzz::Run run;
    const engine::ParsedScript parsed = engine::parseScript(fuzz::textOf(data, size), "fuzz.txt");
    if (!parsed.error.empty()) {
        run.check(parsed.error.rfind("fuzz.txt:", 0) == 0, "a refusal names the file and the line");
        return 0;
    }
    static const std::map<std::string, int> kNumbers = {{"wait", 1},  {"tap", 2},      {"down", 2},   {"move", 2},
                                                        {"up", 2},    {"hover", 2},    {"back", 0},   {"key", 0},
                                                        {"suspend", 0}, {"resume", 0}, {"screenshot", 0},
                                                        {"print", 0}, {"quit", 0}};
    int lastLine = 0;
    double waited = 0;
    std::vector<engine::ScriptCommand> runnable;
    for (const engine::ScriptCommand& c : parsed.commands) {
        const auto shape = kNumbers.find(c.name);
        run.check(shape != kNumbers.end(), "every command has a known name");
        run.check(static_cast<int>(c.numbers.size()) == shape->second, "a command has the numbers its name takes");
        for (double n : c.numbers) run.check(std::isfinite(n), "numbers are finite");
        if (c.name == "wait") run.check(c.numbers[0] >= 0, "a wait is never negative");
        if ((c.name == "key" || c.name == "screenshot")) run.check(!c.text.empty(), "a key or a screenshot is named");
        run.check(c.line > lastLine, "commands come in the order of their lines");
        lastLine = c.line;
        if (c.name == "screenshot") continue;
        if (c.name == "wait") waited += c.numbers[0];
        runnable.push_back(c);
    }
    if (waited > 5000) return 0;
    engine::Headless h({.dataDir = scratch.path()});
    h.start(nullptr);
    run.check(engine::runScript(h, runnable), "a script without screenshots runs through");
    return 0;
}
