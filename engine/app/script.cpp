/*
 * Turns the text of a script into a list of checked commands, then plays that list on a Headless
 * runner. parseScript() goes line by line and stops at the first bad one; runScript() turns each
 * command into a runner call, a log line or the end of the run. Argument counts and number formats
 * are checked only while parsing, so running indexes the numbers untested. A new command needs an
 * entry in shapes() and a branch in runScript().
 */
#include "engine/app/script.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {
// Strips '\r' as well, so a script with Windows line ends reads the same. The result is a view
// into the caller's text.
std::string_view trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool parseNumber(std::string_view s, double& out) {
    // The whole token must be used up: "12px" stops at 'p' and is refused. isfinite() turns away
    // "inf" and "nan", which from_chars accepts.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Command name -> how many numbers it takes (-1: a text argument, -2: a non-empty text).
const std::map<std::string, int, std::less<>>& shapes() {
    static const std::map<std::string, int, std::less<>> m = {
        {"wait", 1}, {"tap", 2},     {"down", 2},   {"move", 2},       {"up", 2},     {"back", 0}, {"hover", 2},
        {"key", -2}, {"suspend", 0}, {"resume", 0}, {"screenshot", -2}, {"print", -1}, {"quit", 0}};
    return m;
}
}  // namespace

ParsedScript parseScript(std::string_view text, const std::string& fileLabel) {
    ParsedScript out;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Without a further newline pos becomes size + 1, which ends the loop.
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        size_t sp = line.find_first_of(" \t");
        std::string_view name = line.substr(0, sp);
        std::string_view rest = sp == std::string_view::npos ? std::string_view{} : trim(line.substr(sp));
        auto where = fileLabel + ":" + std::to_string(lineNo) + ": ";
        auto shape = shapes().find(name);
        if (shape == shapes().end()) {
            // Commands read before the bad line stay in `out`, so a caller must look at the error
            // before running them.
            out.error = where + "unknown command \"" + std::string(name) + "\"";
            return out;
        }
        ScriptCommand cmd{std::string(name), {}, {}, lineNo};
        if (shape->second < 0) {
            if (shape->second == -2 && rest.empty()) {
                out.error = where + cmd.name + " needs an argument";
                return out;
            }
            cmd.text = std::string(rest);
        } else {
            std::vector<std::string_view> parts;
            for (size_t i = 0; i < rest.size();) {
                size_t e = rest.find_first_of(" \t", i);
                if (e == std::string_view::npos) e = rest.size();
                // Two separators in a row give e == i and add nothing: "10  20" yields "10" at 0,
                // skips index 3, then yields "20" at 4.
                if (e > i) parts.push_back(rest.substr(i, e - i));
                i = e + 1;
            }
            // This exact count is what lets runScript() read n[0] and n[1].
            if (static_cast<int>(parts.size()) != shape->second) {
                out.error = where + cmd.name + " takes " + std::to_string(shape->second) + " number(s)";
                return out;
            }
            for (auto p : parts) {
                double v = 0;
                if (!parseNumber(p, v)) {
                    out.error = where + "\"" + std::string(p) + "\" is not a number";
                    return out;
                }
                cmd.numbers.push_back(v);
            }
            if (cmd.name == "wait" && cmd.numbers[0] < 0) {
                out.error = where + "wait takes a time of 0 or more milliseconds";
                return out;
            }
        }
        out.commands.push_back(std::move(cmd));
    }
    return out;
}

bool runScript(Headless& h, const std::vector<ScriptCommand>& commands) {
    bool ok = true;
    for (const ScriptCommand& c : commands) {
        if (h.platform().exitRequested()) break;
        const auto& n = c.numbers;
        if (c.name == "wait") h.advance(static_cast<int64_t>(std::llround(n[0])));
        else if (c.name == "tap") h.tap(n[0], n[1]);
        else if (c.name == "down") h.down(n[0], n[1]);
        else if (c.name == "move") h.move(n[0], n[1]);
        else if (c.name == "up") h.up(n[0], n[1]);
        else if (c.name == "hover") h.hover(Point{n[0], n[1]});
        else if (c.name == "back") h.back();
        else if (c.name == "key") h.key(c.text);
        else if (c.name == "suspend") h.suspend();
        else if (c.name == "resume") h.resume();
        else if (c.name == "screenshot") ok = h.screenshot(c.text).has_value() && ok;
        else if (c.name == "print") log(c.text);
        else if (c.name == "quit") break;
    }
    return ok;
}

}  // namespace engine
