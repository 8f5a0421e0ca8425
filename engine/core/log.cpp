/*
 * Passes each logged line to the live captures and, unless one of them is quiet, to standard
 * output. Captures enter a shared list on construction and leave it on destruction, which is how
 * log() finds them.
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {
// Live captures, innermost last. The engine runs on one thread, so no locking.
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> list;
    return list;
}
}  // namespace

void log(std::string_view line) {
    bool quiet = false;
    for (LogCapture* c : captures()) {
        c->lines_.emplace_back(line);
        // One quiet capture is enough to silence the output, even when a louder one is nested
        // inside it.
        quiet = quiet || c->quiet_;
    }
    if (!quiet) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const std::string& s : secrets) {
        if (s.empty()) continue;
        for (size_t pos = out.find(s); pos != std::string::npos; pos = out.find(s, pos)) {
            out.replace(pos, s.size(), "<redacted>");
            // Skips the 10 characters of the marker just written; otherwise a secret such as "red"
            // would be found inside it again and the loop would keep matching its own output.
            pos += 10;
        }
    }
    return out;
}

LogCapture::LogCapture(bool quiet) : quiet_(quiet) { captures().push_back(this); }

LogCapture::~LogCapture() {
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool LogCapture::contains(std::string_view fragment) const { return count(fragment) > 0; }

int LogCapture::count(std::string_view fragment) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

std::string LogCapture::text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        out += '\n';
    }
    return out;
}

}  // namespace engine
