/*
 * Computes the server's time from the system clock and an offset whose source is looked up again
 * on each call. now() and offset() both read the file's text first, try it as a still time, then
 * as a shift in seconds, and use the fixed offset when neither reading works. Nothing is cached,
 * so a rewritten file counts from the next call.
 */
#include "server/clock.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

namespace server {

std::optional<int64_t> parseSeconds(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    // std::from_chars takes a minus sign but not a plus, so "+60" has its sign skipped here.
    if (*first == '+') ++first;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole trimmed text must be the number: "12x" stops early and a value beyond int64_t sets
    // ec, so both give nothing.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

ServerClock::ServerClock(int64_t offsetSeconds, std::optional<std::filesystem::path> offsetFile)
    : fixedOffset_(offsetSeconds), file_(std::move(offsetFile)) {}

std::optional<std::string> ServerClock::fileText() const {
    if (!file_) return std::nullopt;
    // Read on every call: the file is a few bytes, only tests use it, and a rewrite within
    // one tick of the file system's clock must still count.
    std::ifstream in(*file_);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int64_t ServerClock::offset() const {
    auto text = fileText();
    if (!text) return fixedOffset_;
    // Expressed as a shift, so that adding it to the system time gives the still time: "@1000"
    // read at 1600 gives -600.
    if (auto frozen = frozenTime(*text)) return *frozen - systemNow();
    return parseSeconds(*text).value_or(fixedOffset_);
}

int64_t ServerClock::systemNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::optional<int64_t> ServerClock::frozenTime(const std::string& text) {
    const std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos || text[at] != '@') return std::nullopt;
    return parseSeconds(text.substr(at + 1));
}

int64_t ServerClock::now() const {
    auto text = fileText();
    if (text) {
        if (auto frozen = frozenTime(*text)) return *frozen;
        if (auto offset = parseSeconds(*text)) return systemNow() + *offset;
    }
    return systemNow() + fixedOffset_;
}

}  // namespace server
